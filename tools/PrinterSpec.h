// SPDX-License-Identifier: MIT
#pragma once
// What an emulated printer is (its USB identity, its answers, its route and
// its faults) and the record of what it received. Shared by the umockdev
// testbed (tools/PrinterEmulator.h) and the USB gadget printer
// (tools/GadgetPrinter.h), which play the same printer on different links.

#include <chrono>
#include <cstdint>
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

}  // namespace emulator
