// SPDX-License-Identifier: MIT
#pragma once
// The SHA-256 of a firmware image as its file holds it (header, then data),
// for the record of every update. It is taken on a thread of its own from the
// moment the image is held, on another processor core where there is one, so
// that it is ready when a transfer ends and the data loop never waits for it.
// Whoever asks for it before the thread is done takes over the rest, so the
// asker never waits for a thread that a busy machine gives no time.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MemoryBlock.h"
#include "platform/Sha256.h"

class ImageDigest {
public:
    ImageDigest(const std::array<std::uint8_t, 128>& header,
                std::shared_ptr<const platform::MemoryBlock> data);
    // Stops a hash still under way.
    ~ImageDigest();
    ImageDigest(const ImageDigest&) = delete;
    ImageDigest& operator=(const ImageDigest&) = delete;

    // Lower-case hexadecimal digits (as sha256sum prints them).
    std::string HexDigest() const;

private:
    // Hashes the data slice by slice from where it stands; stops early when
    // stoppable and asked to.
    void HashData(bool stoppable) const;

    const std::shared_ptr<const platform::MemoryBlock> m_data;
    mutable std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;  // guards the members below for HexDigest
    mutable std::thread m_thread;
    // The thread's while it runs, the asker's once it has been joined.
    mutable platform::Sha256 m_digest;
    mutable std::size_t m_hashed = 0;  // bytes of the data in m_digest
    mutable std::string m_hex;
};
