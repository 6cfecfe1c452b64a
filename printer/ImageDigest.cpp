// SPDX-License-Identifier: MIT
#include "printer/ImageDigest.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace {

// How much is hashed between two looks at the stop request: a quarter of a
// millisecond with the SHA instructions.
constexpr std::size_t kSlice = std::size_t{256} << 10;

}  // namespace

ImageDigest::ImageDigest(const std::array<std::uint8_t, 128>& header,
                         std::shared_ptr<const platform::MemoryBlock> data)
    : m_data(std::move(data)) {
    m_digest.Update(header);
    try {
        m_thread = std::thread([this] { HashData(true); });
    } catch (const std::system_error&) {
        // No thread to be had: HexDigest hashes it all when it is asked.
    }
}

ImageDigest::~ImageDigest() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::string ImageDigest::HexDigest() const {
    const std::lock_guard lock(m_mutex);
    if (m_hex.empty()) {
        // The thread ends after its slice; what it left is hashed here.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        HashData(false);
        m_hex = m_digest.HexDigest();
    }
    return m_hex;
}

void ImageDigest::HashData(bool stoppable) const {
    const std::span<const std::uint8_t> data =
        m_data ? m_data->View() : std::span<const std::uint8_t>{};
    while (m_hashed < data.size()) {
        if (stoppable && m_stop) return;
        const std::size_t slice = std::min(kSlice, data.size() - m_hashed);
        m_digest.Update(data.subspan(m_hashed, slice));
        m_hashed += slice;
    }
}
