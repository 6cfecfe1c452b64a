// SPDX-License-Identifier: MIT
#pragma once
// The testbed's inside, shared by the files that play it: one Printer per
// emulated printer and Testbed::Impl, which owns them and the serving thread.
//
// Testbed::Impl's work lives by reason to change:
//   PrinterEmulator.cpp  the testbed's life, adding printers, their records
//   DeviceTopology.cpp   the sysfs records a printer publishes
//   TestbedDevices.cpp   putting a printer's devices on the testbed and taking them off
//   TestbedActions.cpp   what the printer's logic asks of the testbed: replies and faults
//   ServeLoop.cpp        the serving thread that reads the printers' pseudo-terminals
//   WriteHook.cpp        the writes umockdev's worker thread hands to hooked printers
//
// One lock, m_mutex, guards every printer and the Impl's state: the serving
// thread, umockdev's worker thread (the write hook and the usbfs nodes'
// requests) and the Testbed's callers each take it before they touch them.

#include <poll.h>
#include <umockdev.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/emulator/DeviceTopology.h"
#include "tools/emulator/PrinterEmulator.h"
#include "tools/emulator/PrinterLogic.h"
#include "tools/emulator/UsbfsDevice.h"

namespace emulator {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// umockdev's preload library: the programs the testbed runs get it, and a
// process that already has it reaches the emulated nodes itself.
inline constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";

// A closed device reports a hang-up on the printer's end; it is looked at
// again after this back-off, doubling up to the maximum.
constexpr Milliseconds kFirstBackOff{1};
constexpr Milliseconds kMaxBackOff{4};
// A stalled link is checked this often for the program closing the device.
constexpr Milliseconds kStallCheck{5};
constexpr std::size_t kReadChunk = 65536;

// What a write of the program's bytes came to: the bytes the printer took,
// or the errno the write fails with; stalled when the printer stopped
// taking bytes; cut when a short write fault ended the write at its byte.
struct WriteOutcome {
    std::size_t taken = 0;
    int error = 0;
    bool stalled = false;
    bool cut = false;
};

struct Printer;

// What the write hook needs to find its printer.
struct HookTarget {
    void* impl;  // the Testbed::Impl
    Printer* printer;
};

struct Printer : PrinterLogic {
    enum class Link { kListening, kIdle, kStalled, kGone };

    int port = 0;
    int lpNumber = 0;
    int deviceNumber = 0;  // the USB device number, new at every plug-in
    int usbfsNumber = 0;   // the device number in the usbfs node's name
    std::string usbPath;   // "/devices/.../1-N"
    int fd = -1;           // the printer's end of the pseudo-terminal
    int peerFd = -1;       // a device-side descriptor kept for the busy fault
    UMockdevIoctlBase* hook = nullptr;
    std::unique_ptr<HookTarget> hookTarget;
    Link link = Link::kIdle;
    Clock::time_point recheckAt{};
    Milliseconds backOff = kFirstBackOff;
    double tokens = 0;
    Clock::time_point lastRefill{};
    Clock::time_point nextReadAt{};
    std::optional<Clock::time_point> returnAt;
    // What the printer's logic asks of the testbed.
    std::unique_ptr<PrinterLink> actions;
    // The usbfs node's side (routes libusb and both) and the reply bytes
    // waiting for its bulk IN transfers.
    std::unique_ptr<UsbPrinterSide> usbSide;
    std::unique_ptr<UsbfsDevice> usbfs;
    std::deque<std::uint8_t> usbReplies;
    bool repliesToUsb = false;  // the last bytes came through the usbfs node

    std::string DeviceNode() const {
        if (!HasLpNode(spec.route)) return UsbfsNodePath();
        return "/dev/usb/lp" + std::to_string(lpNumber);
    }
    std::string SysPath() const { return "/sys" + usbPath; }
    std::string UsbfsNodePath() const { return UsbfsNode(usbfsNumber); }
    std::string InterfaceSysPath(int number) const {
        return SysPath() + "/" + InterfaceName(port, number);
    }
    std::string NodeSysPath() const {
        return InterfaceSysPath(LpInterface(spec)) + "/usbmisc/lp" + std::to_string(lpNumber);
    }
    std::size_t InterfaceCount() const { return LayoutOf(spec).size(); }
    bool Present() const { return link != Link::kGone; }
};

class Testbed::Impl {
public:
    Impl();
    ~Impl();

    // These take the lock.
    int AddPrinter(const PrinterSpec& spec, std::string* error);
    void Unplug(std::size_t index);
    void Swap(std::size_t index, const std::optional<std::string>& serial);
    std::string DeviceNode(std::size_t index) const;
    std::string RootDir() const { return m_rootDir; }
    bool HasOpenFaults() const {
        std::lock_guard lock(m_mutex);
        return m_openFaults;
    }
    std::vector<PrinterRecord> Records() const;
    // Takes every byte still waiting on the printers' ends.
    void Drain();
    static gboolean OnWrite(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer data);
    static void OnOpen(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer data);

private:
    class UsbSide;
    class Actions;

    // The serving thread (ServeLoop.cpp). StartServing and StopServing run
    // in the constructor and destructor; Wake needs no lock.
    void StartServing();
    void StopServing();
    void Wake();
    void Serve();

    // The rest is called with the lock held.
    // ServeLoop.cpp.
    Milliseconds CollectPolls(Clock::time_point now, std::vector<pollfd>& polls,
                              std::vector<Printer*>& owners);
    void HandlePoll(Printer& printer, short revents, Clock::time_point now);
    void ReadFromLink(Printer& printer, Clock::time_point now);
    void LookAtOpenedNodes(Clock::time_point now);
    // TestbedDevices.cpp.
    bool CreateNode(Printer& printer, std::string* error);
    bool CreateUsbfs(Printer& printer, std::string* error);
    void RemoveSysfs(Printer& printer);
    void DetachTerminal(Printer& printer);
    void SwapIn(Printer& printer, const std::optional<std::string>& serial);
    void Reappear(Printer& printer);
    // TestbedActions.cpp.
    void SendReply(Printer& printer, std::vector<std::uint8_t> reply);
    void ApplyOpenFault(Printer& printer, const FaultSpec& fault);
    void Restart(Printer& printer, Milliseconds after);
    void Stall(Printer& printer);
    void FillLink(Printer& printer);
    void EndStall(Printer& printer);
    void TakeAway(Printer& printer);
    // WriteHook.cpp.
    bool AttachHook(Printer& printer, std::string* error);
    void HandleHookWrite(Printer& printer, UMockdevIoctlClient* client, const std::uint8_t* data,
                         std::size_t size);
    WriteOutcome AcceptWrite(Printer& printer, const std::uint8_t* data, std::size_t size);

    UMockdevTestbed* m_testbed = nullptr;
    std::string m_rootDir;
    mutable std::mutex m_mutex;
    // Order in which the printers received their first command.
    int m_nextContact = 0;
    std::vector<std::unique_ptr<Printer>> m_printers;
    int m_nextLpNumber = 0;
    int m_nextDeviceNumber = 2;
    int m_wakeFd = -1;
    int m_openNoticeFd = -1;  // datagrams from programs that opened an lp node
    bool m_stop = false;
    bool m_openFaults = false;  // some printer refuses opens at some point
    bool m_preload = PreloadActive();
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(kReadChunk);
    std::thread m_thread;
};

// The usbfs node's bulk transfers, played by the printer's own logic
// (WriteHook.cpp: they come on umockdev's worker thread too).
class Testbed::Impl::UsbSide final : public UsbPrinterSide {
public:
    UsbSide(Impl& impl, Printer& printer) : m_impl(impl), m_printer(printer) {}

    OutResult TakeOut(const std::uint8_t* data, std::size_t size) override;
    std::size_t TakeIn(std::uint8_t* data, std::size_t size) override;
    void InterfaceReleased() override;

private:
    Impl& m_impl;
    Printer& m_printer;
};

// The printer's logic acting on the testbed (TestbedActions.cpp): faults and
// restarts change the emulated nodes, replies go back on the link the last
// bytes came through.
class Testbed::Impl::Actions final : public PrinterLink {
public:
    Actions(Impl& impl, Printer& printer) : m_impl(impl), m_printer(printer) {}

    void SendReply(std::vector<std::uint8_t> reply) override;
    void Unplug() override;
    void Stall() override;
    void Swap(const std::optional<std::string>& serial) override;
    void Restart(Milliseconds after) override;
    void RefuseOpens(const FaultSpec& fault) override;
    bool Stopped() const override;
    int NextContact() override;

private:
    Impl& m_impl;
    Printer& m_printer;
};

}  // namespace emulator
