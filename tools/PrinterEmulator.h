// SPDX-License-Identifier: MIT
#pragma once
// Emulated USB printers for tests and package makers, on umockdev.
//
// A Testbed holds any number of emulated printers. Each one appears to libudev
// as a usbmisc lpN node under a printer-class USB interface and a USB device
// with the given ids and serial, and answers the updater's escape commands on
// its device node. Programs reach the printers through umockdev's preload
// library; RunCommand sets that up for a child, and a test process that runs
// under LD_PRELOAD=libumockdev-preload.so.0 can open the nodes itself.
//
//     emulator::Testbed tb;                       // one testbed at a time per process
//     emulator::PrinterSpec spec;                 // feed:face, serial SN000100, 1.00
//     spec.serial = "SN1";
//     tb.AddPrinter(spec);
//     int status = tb.RunCommand({"/path/usbrefirm"}, packageDir);
//     for (const auto& record : tb.Records()) { ... record.dataSha256 ... }
//
// Faults (FaultSpec) fire once each, at a command index (counting every
// command the printer receives from 0) or at a data byte offset of a data
// command. Printers with a no reply, unplug, short write or write error fault
// receive their bytes through umockdev's write hook instead of the
// pseudo-terminal, write by write, as the kernel's usblp takes them: a write
// is taken in 8 KiB blocks, and a printer that stops reading or is pulled out
// inside a block still leaves the write its whole count (usblp submitted the
// block), but the block never finishes: the node stays not writable, or
// hangs up, and the next write fails EAGAIN, or ENODEV once the printer is
// gone. Only a short write fault ends a write at its byte. So a fault in the
// last block of a transfer is seen where usblp shows it, when the program
// waits for its last write to finish (the pseudo-terminal's buffer would have
// taken those bytes and finished at once).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/PrinterSpec.h"
#include "tools/UsbLayout.h"

namespace emulator {

class Testbed {
public:
    // Creates the umockdev testbed (UMOCKDEV_DIR is set in this process's
    // environment) and starts serving in a background thread. Raises the
    // soft limit of open files to the hard limit.
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // Adds one printer; returns its index, or -1 with a message in error.
    int AddPrinter(const PrinterSpec& spec, std::string* error = nullptr);
    // Adds count printers from one spec; with count above 1 a serial gets the
    // printer's number within the batch appended (SN0, SN1, ...). Returns the
    // first index or -1.
    int AddPrinters(const PrinterSpec& spec, std::size_t count, std::string* error = nullptr);
    // Unplugs a printer now (the same as an unplug fault).
    void Unplug(std::size_t index);
    // Another printer takes a printer's node now (the same as a swap fault).
    void Swap(std::size_t index, const std::optional<std::string>& serial);

    // The device node of a printer, e.g. "/dev/usb/lp0" (as the program sees it);
    // "/dev/bus/usb/001/DDD" on the libusb route.
    std::string DeviceNode(std::size_t index) const;
    // The testbed's root directory (the value of UMOCKDEV_DIR).
    std::string RootDir() const;

    // Runs argv (argv[0] searched in PATH) in workingDir (empty: the current
    // one) under the preload, with extraEnv ("NAME=value") added, and waits
    // while serving. Returns the exit status, 128 + signal number when killed,
    // or 127 when it could not be started.
    int RunCommand(const std::vector<std::string>& argv, const std::string& workingDir = {},
                   const std::vector<std::string>& extraEnv = {});
    // The same without waiting: returns the child's pid, or -1.
    pid_t StartCommand(const std::vector<std::string>& argv, const std::string& workingDir = {},
                       const std::vector<std::string>& extraEnv = {});
    // Waits for a child of StartCommand; the status as RunCommand returns it.
    static int WaitCommand(pid_t pid);
    // Whether a child must run without the capabilities that override
    // permission checks, so that busy and denied faults reach a program run as root.
    bool ChildNeedsPermissionChecks() const;
    // The environment entries a child needs: LD_PRELOAD (appended to an
    // existing one), UMOCKDEV_DIR, ASAN_OPTIONS with verify_asan_link_order=0.
    std::vector<std::string> ChildEnvironment() const;

    std::vector<PrinterRecord> Records() const;
    // The same while a command runs: only what the serving thread took in, so a
    // slow link stays slow (Records takes every waiting byte at once).
    std::vector<PrinterRecord> RecordsSoFar() const;
    // One JSON line per printer, each ending in a newline.
    std::string RecordsJson() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether this process runs under umockdev's preload library.
bool PreloadActive();

}  // namespace emulator
