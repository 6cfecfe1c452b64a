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
// pseudo-terminal, write by write: a write ends with the bytes the printer
// took, so a fault in the last block of a transfer fails the program's write
// (the pseudo-terminal's buffer would have taken those bytes for it).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/UsbLayout.h"

namespace emulator {

enum class FaultKind {
    kNoReply,     // no reply to a status or identity command; elsewhere the printer
                  // stops reading until the device is closed
    kShortReply,  // the reply to this command is cut short
    kUnplug,      // the printer is pulled out: node and sysfs entries vanish
    kShortWrite,  // the write() that carries this byte takes only the bytes before it,
                  // then the link stalls until the device is closed
    kWriteError,  // the write() that carries this byte fails with errorNumber
    kBusy,        // opens fail with EBUSY from this command on
    kDenied,      // opens fail with EACCES from this command on
                  // (both need a program that cannot override permissions:
                  // run as root, RunCommand's child drops those capabilities)
    kLongReply,   // the reply to this command is followed by stale bytes: an identity
                  // reply that reports staleVersion
    kSwap,        // at this command another printer takes this one's node (before any
                  // reply goes out): the USB device gets serial swapSerial (nullopt: the
                  // same) and a new device number, as a printer plugged in where one
                  // was pulled out
};

struct FaultSpec {
    FaultKind kind = FaultKind::kNoReply;
    // Where: before command index `position` (command faults), or at data byte
    // offset `position` of a data command when atData is set.
    bool atData = false;
    std::uint64_t position = 0;
    // kShortReply: bytes of the reply sent (default: half of it).
    std::optional<std::size_t> replyBytes;
    // kWriteError: the errno the write fails with.
    int errorNumber = 5;  // EIO
    // kLongReply: the version word of the stale identity reply.
    std::uint16_t staleVersion = 0x0099;
    // kSwap: the serial number of the printer that takes the node.
    std::optional<std::string> swapSerial = std::string("SWAPPED");
};

// How the program reaches a printer.
enum class Route {
    kUsblp,   // a usblp node /dev/usb/lpN
    kLibusb,  // only the USB device's usbfs node /dev/bus/usb/001/DDD, driven with libusb
    kBoth,    // both nodes for one USB device, the interface bound to kernelDriver
};

struct PrinterSpec {
    std::uint16_t vendorId = 0xfeed;
    std::uint16_t productId = 0xface;
    std::optional<std::string> serial = std::string("SN000100");  // nullopt: no serial
    std::string vendorText = "EMULATED";  // INQUIRY vendor identification (8 bytes)
    std::string model = "USB PRINTER";    // INQUIRY product identification (16 bytes)
    std::uint16_t version = 0x0100;       // version word the identity reply reports
    std::uint8_t interfaceClass = 0x07;   // 0x07 is the USB printer class
    // The USB interfaces and their alternate settings; empty: one interface,
    // interfaceClass/1/2 with bulk OUT 0x01 and IN 0x82. The lp node (routes
    // usblp and both) and the kernel driver belong to the interface usblp
    // binds to; the printer takes commands on its command channel only.
    UsbLayout usbLayout;
    Route route = Route::kUsblp;
    // The kernel driver bound to the printer interface on the usbfs node's
    // side; a program on that route detaches it and must attach it again.
    // Empty: none, except "usblp" for kBoth.
    std::string kernelDriver;
    bool notReady = false;
    // After a complete data transfer the printer disappears for this long and
    // comes back (as a new lpN node) with the version of the header it received.
    std::optional<std::chrono::milliseconds> restartAfter;
    // Speed of the link from the program to the printer; 0 is unlimited.
    std::uint64_t bytesPerSecond = 0;
    std::vector<FaultSpec> faults;
};

// What one printer received.
struct PrinterRecord {
    std::size_t index = 0;
    std::string deviceNode;  // current or last node, e.g. "/dev/usb/lp0"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<std::string> serial;
    std::uint16_t version = 0;              // version the printer reports now
    std::vector<std::string> commands;      // "status", "identity", "header", "data", "unknown"
    std::vector<std::string> commandBytes;  // each command's own bytes in hex
    std::vector<std::uint8_t> header;       // the last 128 header bytes received
    std::uint64_t dataDeclared = 0;         // L of the last data command
    std::uint64_t dataReceived = 0;         // data bytes received for it
    std::string dataSha256;                 // hex SHA-256 of those bytes
    std::uint64_t strayBytes = 0;           // bytes outside any command
    std::vector<std::string> faultsFired;   // e.g. "unplug@data:65536"
    // Per command: when its own bytes were complete, and when its header or
    // data bytes were (the same time for a command without any; 0 while they
    // are incomplete), in microseconds since the Unix epoch.
    std::vector<std::int64_t> commandAt;
    std::vector<std::int64_t> commandDoneAt;
    int restarts = 0;
    // Among the testbed's printers, the order in which this one received its
    // first command (0 first); -1 when it received none.
    int firstContact = -1;
    bool present = true;  // false while unplugged or restarting
    // The usbfs node's side (routes libusb and both): every claim and release
    // of the printer interface, every detach and re-attach of its kernel
    // driver the program asked for, and the state they left.
    std::string route = "usblp";
    int interfaceClaims = 0;
    int interfaceReleases = 0;
    int driverDetaches = 0;
    int driverReattaches = 0;
    bool interfaceClaimed = false;
    bool driverBound = false;  // the kernel driver, if any, is bound now
    // The layout in the compact form, the interfaces claimed (each once, in
    // order), every alternate setting asked for ("INTERFACE.SETTING"), the
    // claims refused because another program or a driver held the interface,
    // and the bytes on each endpoint of each setting.
    std::string usbLayout;
    std::vector<int> interfacesClaimed;
    std::vector<std::string> altSettingsChosen;
    int claimsRefused = 0;
    std::vector<EndpointTraffic> usbTraffic;

    // One line of JSON, no newline.
    std::string ToJson() const;
};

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
