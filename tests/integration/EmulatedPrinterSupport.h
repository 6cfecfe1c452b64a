// SPDX-License-Identifier: MIT
#pragma once
// What the integration tests of both printer routes share: a fixture with an
// emulated testbed and a firmware file, faults for the emulated printers and
// the checksum of what a printer received.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tools/FirmwareBuilder.h"
#include "tools/PrinterEmulator.h"

namespace integration {

constexpr std::uint32_t kMebibyte = 1024 * 1024;
// The emulated printers' model, as the package would name it.
constexpr const char* kMatchText = "VID_FEED&PID_FACE";
constexpr const char* kDriverName = "usblp";
// A kernel driver that holds the printer interface until the program detaches it.
constexpr const char* kBoundDriver = "vendor_printer";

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

// Whatever happened, the program gave the printer interface back and
// re-attached the driver it took it from (the libusb route).
inline void ExpectInterfaceGivenBack(const emulator::PrinterRecord& record) {
    SCOPED_TRACE(record.ToJson());
    EXPECT_EQ(record.interfaceReleases, record.interfaceClaims);
    EXPECT_FALSE(record.interfaceClaimed);
    EXPECT_EQ(record.driverReattaches, record.driverDetaches);
}

class EmulatedPrinterTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        m_scratch = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                    ("integration-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_scratch);
    }
    void TearDown() override { std::filesystem::remove_all(m_scratch); }

    std::string WriteFirmware(const std::vector<std::uint8_t>& file) {
        std::string path = (m_scratch / "fw.rfm").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        return path;
    }

    // Finds the one printer of the model and loads a firmware of length L.
    void PrepareTransfer(CUSBaccess& access, std::uint32_t length) {
        ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
        ASSERT_EQ(access.GetPrinterCount(), 1);
        m_firmware = tools::BuildFirmwareImage(2, 5, tools::PatternData(length, length));
        ASSERT_EQ(access.LoadFirmware(WriteFirmware(m_firmware)), status::kSuccess);
    }

    // The serving thread may still be taking the last bytes in.
    emulator::PrinterRecord SettledRecord(std::uint64_t expectedData) {
        for (int i = 0; i < 100; ++i) {
            if (m_testbed.Records()[0].dataReceived >= expectedData) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_testbed.Records()[0];
    }

    emulator::Testbed m_testbed;
    std::filesystem::path m_scratch;
    std::vector<std::uint8_t> m_firmware;
};

}  // namespace integration
