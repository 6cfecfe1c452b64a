// SPDX-License-Identifier: MIT
// SHA-256 against the published test vectors, whole and in pieces that cut
// the 64-byte blocks anywhere, with the processor's SHA instructions where
// it has them and with the portable code.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sha256.h"

namespace {

using platform::Sha256;

struct Vector {
    std::string message;
    std::size_t repeat;
    const char* digest;
};

const Vector kVectors[] = {
    {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the length no longer fits the first block.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
     "nopqrsmnopqrstnopqrstu",
     1, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

std::vector<std::uint8_t> Bytes(const Vector& vector) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < vector.repeat; ++i) {
        bytes.insert(bytes.end(), vector.message.begin(), vector.message.end());
    }
    return bytes;
}

TEST(Sha256, MatchesThePublishedDigestsWholeAndInPieces) {
    for (const Sha256::Engine engine : {Sha256::Engine::kFastest, Sha256::Engine::kPortable}) {
        for (const Vector& vector : kVectors) {
            SCOPED_TRACE(std::string(vector.digest) +
                         (engine == Sha256::Engine::kPortable ? " portable" : " fastest"));
            const std::vector<std::uint8_t> bytes = Bytes(vector);
            Sha256 whole(engine);
            whole.Update(bytes);
            EXPECT_EQ(whole.HexDigest(), vector.digest);

            // Pieces of 1, 4, 13, 40, ... bytes, and the digest asked for on the way.
            Sha256 pieces(engine);
            std::size_t offset = 0;
            for (std::size_t size = 1; offset < bytes.size(); size = size * 3 + 1) {
                const std::size_t piece = std::min(size, bytes.size() - offset);
                pieces.Update(std::span(bytes).subspan(offset, piece));
                offset += piece;
                (void)pieces.HexDigest();
            }
            EXPECT_EQ(pieces.HexDigest(), vector.digest);
        }
    }
}

}  // namespace
