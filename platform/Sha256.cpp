// SPDX-License-Identifier: MIT
#include "platform/Sha256.h"

#include <glib.h>

#include <algorithm>

namespace platform {

struct Sha256::State {
    GChecksum* checksum;
};

Sha256::Sha256() : m_state(new State{g_checksum_new(G_CHECKSUM_SHA256)}) {}

Sha256::~Sha256() {
    g_checksum_free(m_state->checksum);
    delete m_state;
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // GLib takes a signed length: large spans go in pieces.
    constexpr std::size_t kLargestPiece = 1u << 30;
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), kLargestPiece);
        g_checksum_update(m_state->checksum, bytes.data(), static_cast<gssize>(piece));
        bytes = bytes.subspan(piece);
    }
}

std::string Sha256::HexDigest() const {
    // A copy, so more bytes may still follow.
    GChecksum* copy = g_checksum_copy(m_state->checksum);
    std::string hex = g_checksum_get_string(copy);
    g_checksum_free(copy);
    return hex;
}

}  // namespace platform
