// SPDX-License-Identifier: MIT
#pragma once
// SHA-256 of a firmware file in the form sha256sum prints it, so a package
// maker can compare the file pack wrote, the file check read, the one the
// updater sent (its journal entry) and the one a customer has.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// GLib names the type so; declared here to keep glib.h out of the callers.
typedef struct _GChecksum GChecksum;  // NOLINT(bugprone-reserved-identifier)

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
    GChecksum* m_checksum;
};

}  // namespace platform
