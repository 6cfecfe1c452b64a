// SPDX-License-Identifier: MIT
// SHA-256 with the system's cryptography (CNG).
#include "platform/Sha256.h"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>

namespace platform {

namespace {

// Opened once, for the life of the process, and shared by every hash.
BCRYPT_ALG_HANDLE Sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
            return BCRYPT_ALG_HANDLE{};
        }
        return opened;
    }();
    return provider;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : m_state(new State) {
    if (const BCRYPT_ALG_HANDLE provider = Sha256Provider(); provider != nullptr) {
        BCryptCreateHash(provider, &m_state->hash, nullptr, 0, nullptr, 0, 0);
    }
}

Sha256::~Sha256() {
    if (m_state->hash != nullptr) BCryptDestroyHash(m_state->hash);
    delete m_state;
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // CNG takes a 32-bit length: large spans go in pieces.
    constexpr std::size_t kLargestPiece = 1u << 30;
    while (!bytes.empty() && m_state->hash != nullptr) {
        const std::size_t piece = std::min(bytes.size(), kLargestPiece);
        BCryptHashData(m_state->hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece),
                       0);
        bytes = bytes.subspan(piece);
    }
}

std::string Sha256::HexDigest() const {
    // A copy, so more bytes may still follow.
    BCRYPT_HASH_HANDLE copy = nullptr;
    UCHAR digest[32];
    if (m_state->hash == nullptr || BCryptDuplicateHash(m_state->hash, &copy, nullptr, 0, 0) != 0) {
        return {};
    }
    const bool finished = BCryptFinishHash(copy, digest, sizeof digest, 0) == 0;
    BCryptDestroyHash(copy);
    if (!finished) return {};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const UCHAR byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace platform
