// SPDX-License-Identifier: MIT
#pragma once
// The SHA-256 of a firmware image as its file holds it (header, then data),
// for the record of every update. It is taken on a thread of its own from the
// moment the image is held, on another processor core where there is one, so
// that it is ready when a transfer ends and the data loop never waits for it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MemoryBlock.h"

class ImageDigest {
public:
    ImageDigest(const std::array<std::uint8_t, 128>& header,
                std::shared_ptr<const platform::MemoryBlock> data);
    // Stops a hash still under way.
    ~ImageDigest();
    ImageDigest(const ImageDigest&) = delete;
    ImageDigest& operator=(const ImageDigest&) = delete;

    // Lower-case hexadecimal digits (as sha256sum prints them); waits for the
    // hash where it is still under way.
    std::string HexDigest() const;

private:
    // The hash, or nothing when it was stopped.
    std::string Compute() const;

    const std::array<std::uint8_t, 128> m_header;
    const std::shared_ptr<const platform::MemoryBlock> m_data;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;  // guards the two below
    mutable std::thread m_thread;
    mutable std::string m_hex;
};
