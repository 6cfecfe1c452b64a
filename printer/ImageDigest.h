// SPDX-License-Identifier: MIT
#pragma once
// The SHA-256 of a firmware image as its file holds it (header, then data),
// for the record of every update. The data loop takes each block into it
// while the device is still busy with that block, where the sending thread
// would only wait, so a transfer costs no time for it on a real printer and
// the hash is done when the last block has gone out. Whatever no transfer
// took in is hashed when the digest is asked for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/MemoryBlock.h"
#include "platform/Sha256.h"

class ImageDigest {
public:
    ImageDigest(const std::array<std::uint8_t, 128>& header,
                std::shared_ptr<const platform::MemoryBlock> data);
    ImageDigest(const ImageDigest&) = delete;
    ImageDigest& operator=(const ImageDigest&) = delete;

    // Takes the data before byte end into the hash, as far as it is not in
    // yet, and at most 64 KiB of it. Several printers may share one image:
    // while another sender is taking in, this does nothing rather than wait,
    // and the bytes are taken by the next call or by HexDigest.
    void TakeIn(std::size_t end) const;

    // Lower-case hexadecimal digits (as sha256sum prints them).
    std::string HexDigest() const;

private:
    void TakeInLocked(std::size_t end) const;

    const std::shared_ptr<const platform::MemoryBlock> m_data;
    mutable std::mutex m_mutex;  // guards the members below
    mutable platform::Sha256 m_digest;
    mutable std::size_t m_hashed = 0;  // bytes of the data in m_digest
    mutable std::string m_hex;
};
