// SPDX-License-Identifier: MIT
// A printer's devices on the umockdev testbed: its records added with a
// pseudo-terminal and a usbfs node, taken off when it leaves, changed when
// another unit takes its place, added again when it comes back.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>

#include "tools/emulator/TestbedImpl.h"

namespace emulator {
namespace {

// Faults that must meet the program's write() itself: the pseudo-terminal
// buffers tens of KiB, so a printer that stalls or vanishes behind that
// buffer would let the program's last writes succeed. Through the write hook
// the printer takes each write's bytes itself, and bytes it never took are
// never written.
bool NeedsWriteHook(FaultKind kind) {
    return IsWriteFault(kind) || kind == FaultKind::kNoReply || kind == FaultKind::kUnplug ||
           kind == FaultKind::kSwap;
}

bool AddRecords(UMockdevTestbed* testbed, const std::string& records, std::string* error) {
    GError* failure = nullptr;
    if (umockdev_testbed_add_from_string(testbed, records.c_str(), &failure)) return true;
    if (error != nullptr)
        *error = std::string("umockdev rejected the printer: ") +
                 (failure != nullptr ? failure->message : "unknown error");
    g_clear_error(&failure);
    return false;
}

// The printer's end of the lp node's pseudo-terminal, made ready to serve.
void PrepareTerminal(int fd) {
    // A child must not inherit the printer's end, or an unplug never shows.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Fully raw both ways: no flow control or signal characters in replies.
    termios modes{};
    if (tcgetattr(fd, &modes) == 0) {
        cfmakeraw(&modes);
        tcsetattr(fd, TCSANOW, &modes);
    }
}

}  // namespace

bool Testbed::Impl::CreateNode(Printer& printer, std::string* error) {
    if (HasLpNode(printer.spec.route)) printer.lpNumber = m_nextLpNumber++;
    printer.deviceNumber = m_nextDeviceNumber++;
    printer.usbfsNumber = printer.deviceNumber;
    const std::string records = SysfsRecords(printer.usbPath, printer.port, printer.lpNumber,
                                             printer.deviceNumber, printer.spec);
    if (!AddRecords(m_testbed, records, error)) return false;
    printer.link = Printer::Link::kIdle;
    printer.recheckAt = Clock::now();
    printer.record.deviceNode = printer.DeviceNode();
    printer.record.present = true;
    printer.stream.Reset();
    if (HasUsbfsNode(printer.spec.route) && !CreateUsbfs(printer, error)) return false;
    if (!HasLpNode(printer.spec.route)) return true;
    printer.fd = umockdev_testbed_get_dev_fd(m_testbed, printer.DeviceNode().c_str());
    if (printer.fd < 0) {
        if (error != nullptr)
            *error = "umockdev made no pseudo-terminal for " + printer.DeviceNode();
        return false;
    }
    PrepareTerminal(printer.fd);
    return !printer.HasUnfiredFault(NeedsWriteHook) || AttachHook(printer, error);
}

// The usbfs node's side; a printer that comes back after a restart keeps it,
// under its new device number.
bool Testbed::Impl::CreateUsbfs(Printer& printer, std::string* error) {
    if (!printer.usbfs) {
        printer.usbSide = std::make_unique<UsbSide>(*this, printer);
        const UsbLayout layout = LayoutOf(printer.spec);
        printer.usbfs = std::make_unique<UsbfsDevice>(
            m_mutex, *printer.usbSide, layout, FindCommandChannel(layout),
            KernelDriverOf(printer.spec), DriverInterface(printer.spec));
    } else {
        printer.usbfs->Reconnect(printer.usbfsNumber);
    }
    printer.usbReplies.clear();
    return printer.usbfs->Attach(m_testbed, printer.UsbfsNodePath(), printer.deviceNumber, error);
}

void Testbed::Impl::RemoveSysfs(Printer& printer) {
    const bool lpNode = HasLpNode(printer.spec.route);
    // umockdev reads the device back through libudev to build the event,
    // which sees the testbed only under the preload.
    if (m_preload) {
        if (lpNode) umockdev_testbed_uevent(m_testbed, printer.NodeSysPath().c_str(), "remove");
        for (std::size_t i = 0; i < printer.InterfaceCount(); ++i) {
            umockdev_testbed_uevent(
                m_testbed, printer.InterfaceSysPath(static_cast<int>(i)).c_str(), "remove");
        }
        umockdev_testbed_uevent(m_testbed, printer.SysPath().c_str(), "remove");
    }
    // Each device goes by itself: umockdev drops only the removed device's
    // own class link and node.
    if (lpNode) umockdev_testbed_remove_device(m_testbed, printer.NodeSysPath().c_str());
    for (std::size_t i = 0; i < printer.InterfaceCount(); ++i) {
        umockdev_testbed_remove_device(m_testbed,
                                       printer.InterfaceSysPath(static_cast<int>(i)).c_str());
    }
    umockdev_testbed_remove_device(m_testbed, printer.SysPath().c_str());
    // umockdev keeps a usb device's node file; the kernel's node goes.
    if (HasUsbfsNode(printer.spec.route)) unlink((m_rootDir + printer.UsbfsNodePath()).c_str());
}

// The printer's end of the lp node's terminal is replaced with /dev/null.
void Testbed::Impl::DetachTerminal(Printer& printer) {
    char terminal[64] = {};
    bool named = ptsname_r(printer.fd, terminal, sizeof terminal) == 0;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, printer.fd);
        fcntl(printer.fd, F_SETFD, FD_CLOEXEC);
        close(null);
    }
    if (printer.peerFd >= 0) {
        close(printer.peerFd);
        printer.peerFd = -1;
    }
    // The terminal's number is free again; umockdev's map entry for it would
    // make the next printer that gets the number fail.
    if (named) {
        std::string entry = terminal;
        std::replace(entry.begin(), entry.end(), '/', '_');
        unlink((m_rootDir + "/dev/.ptymap/" + entry).c_str());
    }
}

// Another printer at the same node: the USB device's serial number (when
// given) and its device number change under the node, which stays open.
void Testbed::Impl::SwapIn(Printer& printer, const std::optional<std::string>& serial) {
    if (printer.link == Printer::Link::kGone) return;
    printer.deviceNumber = m_nextDeviceNumber++;
    umockdev_testbed_set_attribute(m_testbed, printer.SysPath().c_str(), "devnum",
                                   std::to_string(printer.deviceNumber).c_str());
    if (serial) {
        umockdev_testbed_set_attribute(m_testbed, printer.SysPath().c_str(), "serial",
                                       serial->c_str());
        printer.spec.serial = serial;
        printer.record.serial = serial;
    }
}

// A restarted printer comes back under a new node number: umockdev keeps the
// old node's name taken.
void Testbed::Impl::Reappear(Printer& printer) {
    printer.returnAt.reset();
    std::string error;
    if (!CreateNode(printer, &error)) {
        g_printerr("usbrefirm-emulate: printer %zu could not come back: %s\n", printer.record.index,
                   error.c_str());
        return;
    }
    printer.record.version = printer.spec.version;
    if (m_preload) {
        umockdev_testbed_uevent(m_testbed, printer.SysPath().c_str(), "add");
        umockdev_testbed_uevent(m_testbed, printer.NodeSysPath().c_str(), "add");
    }
}

}  // namespace emulator
