// SPDX-License-Identifier: MIT
#pragma once
// SHA-256 of a firmware file in the form sha256sum prints it, so a package
// maker can compare the file pack wrote, the file check read, the one the
// updater sent (its journal entry) and the one a customer has.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // Lower-case hexadecimal digits of everything given so far.
    std::string HexDigest() const;

private:
    // The system's hash state (GLib's checksum, Windows' CNG hash).
    struct State;
    State* m_state;
};

}  // namespace platform
