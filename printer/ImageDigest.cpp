// SPDX-License-Identifier: MIT
#include "printer/ImageDigest.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "platform/Sha256.h"

namespace {

// How much is hashed between two looks at the stop request: a quarter of a
// millisecond with the SHA instructions.
constexpr std::size_t kSlice = std::size_t{256} << 10;

}  // namespace

ImageDigest::ImageDigest(const std::array<std::uint8_t, 128>& header,
                         std::shared_ptr<const platform::MemoryBlock> data)
    : m_header(header), m_data(std::move(data)) {
    try {
        m_thread = std::thread([this] { m_hex = Compute(); });
    } catch (const std::system_error&) {
        // No thread to be had: HexDigest hashes when it is asked.
    }
}

ImageDigest::~ImageDigest() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::string ImageDigest::HexDigest() const {
    const std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) m_thread.join();
    if (m_hex.empty()) m_hex = Compute();
    return m_hex;
}

std::string ImageDigest::Compute() const {
    platform::Sha256 digest;
    digest.Update(m_header);
    const std::span<const std::uint8_t> data =
        m_data ? m_data->View() : std::span<const std::uint8_t>{};
    for (std::size_t offset = 0; offset < data.size(); offset += kSlice) {
        if (m_stop) return {};
        digest.Update(data.subspan(offset, std::min(kSlice, data.size() - offset)));
    }
    return digest.HexDigest();
}
