// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as a firmware file for CUSBaccess::LoadFirmware,
// which opens, measures and reads it by name as it does a package's file (the
// file lives in memory, see fuzz::MemoryFile). An image is either taken whole
// (header, then exactly the data the header announces) or refused with
// nothing held.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"

namespace {

constexpr std::size_t kHeaderSize = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("firmware.rfm");
    if (file.Path().empty() ||
        !file.Replace(std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::abort();
    }
    fake::DeviceTable table;
    fake::DeviceFile device;
    CUSBaccess access(table, device);
    const std::int32_t result = access.LoadFirmware(file.Path());
    static_cast<void>(access.GetFirmwareVersion());
    if (result == status::kSuccess) {
        if (!access.HasFirmwareData() || size < kHeaderSize ||
            access.FirmwareData().size() != size - kHeaderSize) {
            std::abort();
        }
    } else if (access.HasFirmwareData() || !access.FirmwareData().empty()) {
        std::abort();
    }
    return 0;
}
