#pragma once
// What the integration tests of both printer routes share: faults for the
// emulated printers and the checksum of what a printer received.

#include <glib.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/PrinterEmulator.h"

namespace integration {

constexpr std::uint32_t kMebibyte = 1024 * 1024;

// A fault before command `position`, or at data byte `position` when atData.
inline emulator::FaultSpec Fault(emulator::FaultKind kind, bool atData, std::uint64_t position,
                                 int errorNumber = EIO) {
    emulator::FaultSpec fault;
    fault.kind = kind;
    fault.atData = atData;
    fault.position = position;
    fault.errorNumber = errorNumber;
    return fault;
}

// Lower-case hexadecimal, as the emulator's record gives it.
inline std::string Sha256(const std::uint8_t* bytes, std::size_t size) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes, size);
    std::string text = hex;
    g_free(hex);
    return text;
}

}  // namespace integration
