// SPDX-License-Identifier: MIT
#include "printer/ImageDigest.h"

#include <algorithm>
#include <span>

namespace {

// The most one TakeIn hashes, about 45 µs with the SHA instructions: a call
// that finds the hash far behind (the printer was ready at once for a
// while) catches up over several waits instead of holding up one block.
constexpr std::size_t kMostPerTakeIn = std::size_t{64} << 10;

}  // namespace

ImageDigest::ImageDigest(const std::array<std::uint8_t, 128>& header,
                         std::shared_ptr<const platform::MemoryBlock> data)
    : m_data(std::move(data)) {
    m_digest.Update(header);
}

void ImageDigest::TakeIn(std::size_t end) const {
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) TakeInLocked(std::min(end, m_hashed + kMostPerTakeIn));
}

std::string ImageDigest::HexDigest() const {
    const std::lock_guard lock(m_mutex);
    if (m_hex.empty()) {
        TakeInLocked(m_data ? m_data->Size() : 0);
        m_hex = m_digest.HexDigest();
    }
    return m_hex;
}

void ImageDigest::TakeInLocked(std::size_t end) const {
    if (!m_hex.empty() || !m_data) return;
    const std::span<const std::uint8_t> data = m_data->View();
    end = std::min(end, data.size());
    if (end <= m_hashed) return;
    m_digest.Update(data.subspan(m_hashed, end - m_hashed));
    m_hashed = end;
}
