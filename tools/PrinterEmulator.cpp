// SPDX-License-Identifier: MIT
// The emulated printers: sysfs records and a pseudo-terminal per printer from
// umockdev, and one serving thread that plays the printers' side of the
// command stream on the pseudo-terminals' controlling ends.

#include "tools/PrinterEmulator.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/CommandStream.h"
#include "tools/LpOpenNotice.h"
#include "tools/PrinterLogic.h"
#include "tools/UsbfsDevice.h"

namespace emulator {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// A closed device reports a hang-up on the printer's end; it is looked at
// again after this back-off, doubling up to the maximum.
constexpr Milliseconds kFirstBackOff{1};
constexpr Milliseconds kMaxBackOff{4};
// A stalled link is checked this often for the program closing the device.
constexpr Milliseconds kStallCheck{5};
constexpr Milliseconds kIdleWait{200};
// The serve loop's own descriptors ahead of the printers' in its poll list:
// the wake-up event and the open notices.
constexpr std::size_t kFixedPolls = 2;
constexpr std::size_t kReadChunk = 65536;
constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// Faults that must meet the program's write() itself: the pseudo-terminal
// buffers tens of KiB, so a printer that stalls or vanishes behind that
// buffer would let the program's last writes succeed. Through the write hook
// the printer takes each write's bytes itself, and bytes it never took are
// never written.
bool NeedsWriteHook(FaultKind kind) {
    return IsWriteFault(kind) || kind == FaultKind::kNoReply || kind == FaultKind::kUnplug ||
           kind == FaultKind::kSwap;
}

bool HasEffectiveCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return ((data[capability / 32].effective >> (capability % 32)) & 1u) != 0;
}

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The socket that hears of lp nodes opened in the testbed (LpOpenNotice.h);
// -1 where it cannot be made, and the printers are looked at in their rounds.
int OpenNoticeSocket(const std::string& rootDir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = rootDir + kLpOpenedSocket;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool HasLpNode(Route route) { return route != Route::kLibusb; }
bool HasUsbfsNode(Route route) { return route != Route::kUsblp; }

std::string KernelDriverOf(const PrinterSpec& spec) {
    if (!spec.kernelDriver.empty() || spec.route != Route::kBoth) return spec.kernelDriver;
    return "usblp";
}

const char* RouteName(Route route) {
    switch (route) {
        case Route::kLibusb:
            return "libusb";
        case Route::kBoth:
            return "both";
        case Route::kUsblp:
            break;
    }
    return "usblp";
}

constexpr int kBusNumber = 1;

std::string UsbfsNode(int deviceNumber) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", kBusNumber, deviceNumber);
    return node;
}

UsbLayout LayoutOf(const PrinterSpec& spec) {
    return spec.usbLayout.empty() ? DefaultLayout(spec.interfaceClass) : spec.usbLayout;
}

// The interface the lp node hangs below: the one usblp binds to (-1: none).
// The plain layout keeps its one interface whatever its class, so a printer
// of another class still shows as one the table must leave out.
int LpInterface(const PrinterSpec& spec) {
    return spec.usbLayout.empty() ? 0 : UsblpInterface(spec.usbLayout);
}

// The interface a kernel driver holds: usblp's, else the command channel's.
int DriverInterface(const PrinterSpec& spec) {
    const int lp = LpInterface(spec);
    if (lp >= 0) return lp;
    const std::optional<CommandChannel> channel = FindCommandChannel(LayoutOf(spec));
    return channel ? channel->interfaceNumber : 0;
}

std::string InterfaceName(int port, int number) {
    return "1-" + std::to_string(port) + ":1." + std::to_string(number);
}

// The usbfs node's lines of a USB device record: the node's file holds the
// descriptors, as usbfs gives them to a read, and sysfs has them too.
std::string UsbfsLines(int deviceNumber, const PrinterSpec& spec) {
    const std::string node = UsbfsNode(deviceNumber);
    const std::string descriptors =
        HexBytes(LayoutDescriptors(spec.vendorId, spec.productId, LayoutOf(spec)));
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "E: BUSNUM=%03d\nE: DEVNUM=%03d\n", kBusNumber,
                  deviceNumber);
    // umockdev reads a node's contents in upper-case hexadecimal only.
    std::string contents = descriptors;
    std::transform(contents.begin(), contents.end(), contents.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string text = "N: " + node.substr(std::strlen("/dev/")) + "=" + contents + "\n";
    text += "E: DEVNAME=" + node + "\n" + numbers;
    text += "A: busnum=" + std::to_string(kBusNumber) + "\n";
    text += "A: bConfigurationValue=1\nA: speed=480\n";
    text += "H: descriptors=" + descriptors + "\n";
    return text;
}

// One interface directory as sysfs shows it: the numbers of its current
// setting, which is setting 0 until a program chooses another.
std::string InterfaceRecord(const std::string& usbPath, int port, int number,
                            const UsbInterfaceSpec& interface, const std::string& driver) {
    const UsbAltSettingSpec& current = interface.altSettings.front();
    char fields[160];
    std::snprintf(fields, sizeof fields,
                  "A: bInterfaceNumber=%02x\nA: bAlternateSetting= 0\nA: bInterfaceClass=%02x\n"
                  "A: bInterfaceSubClass=%02x\nA: bInterfaceProtocol=%02x\n"
                  "A: bNumEndpoints=%02zx\n",
                  number, current.interfaceClass, current.subClass, current.protocol,
                  current.endpoints.size());
    std::string text = "P: " + usbPath + "/" + InterfaceName(port, number) + "\n";
    text += "E: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n";
    text += fields;
    if (!driver.empty()) text += "L: driver=../../../../../../bus/usb/drivers/" + driver + "\n";
    return text + "\n";
}

// The sysfs records of one printer: the usbmisc node (not on the libusb
// route), its interfaces and the USB device with the ids and the serial
// number (and on the libusb route its usbfs node).
std::string SysfsRecords(const std::string& usbPath, int port, int lpNumber, int deviceNumber,
                         const PrinterSpec& spec) {
    std::string text;
    if (HasLpNode(spec.route)) {
        const std::string lp = "lp" + std::to_string(lpNumber);
        const std::string interface = InterfaceName(port, LpInterface(spec));
        text += "P: " + usbPath + "/" + interface + "/usbmisc/" + lp + "\n";
        text += "N: usb/" + lp + "\n";
        text += "E: DEVNAME=/dev/usb/" + lp + "\nE: SUBSYSTEM=usbmisc\nE: MAJOR=180\n";
        text += "E: MINOR=" + std::to_string(lpNumber) + "\n";
        text += "A: dev=180:" + std::to_string(lpNumber) + "\n";
        text += "L: device=../../../" + interface + "\n\n";
    }
    const UsbLayout layout = LayoutOf(spec);
    const int driverInterface = DriverInterface(spec);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const int number = static_cast<int>(i);
        text += InterfaceRecord(usbPath, port, number, layout[i],
                                number == driverInterface ? KernelDriverOf(spec) : "");
    }
    text += "P: " + usbPath + "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n";
    text += "A: idVendor=" + Hex4(spec.vendorId) + "\n";
    text += "A: idProduct=" + Hex4(spec.productId) + "\n";
    text += "A: devnum=" + std::to_string(deviceNumber) + "\n";
    if (spec.serial) text += "A: serial=" + *spec.serial + "\n";
    if (HasUsbfsNode(spec.route)) text += UsbfsLines(deviceNumber, spec);
    return text;
}

// What a write of the program's bytes came to: the bytes the printer took,
// or the errno the write fails with; stalled when the printer stopped
// taking bytes; cut when a short write fault ended the write at its byte.
struct WriteOutcome {
    std::size_t taken = 0;
    int error = 0;
    bool stalled = false;
    bool cut = false;
};

// usblp copies a write into its transfer buffer 8 KiB at a time and returns
// once a block is submitted, not when the printer has taken it.
constexpr std::size_t kUsblpBlock = 8192;

// The count a usblp write returns when the printer stops taking bytes inside
// it: the whole block that holds the byte where the printer stopped.
std::size_t UsblpBlockCount(std::size_t taken, std::size_t size) {
    return std::min(size, (taken / kUsblpBlock + 1) * kUsblpBlock);
}

}  // namespace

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
    bool CreateNode(Printer& printer, std::string* error);
    bool AttachHook(Printer& printer, std::string* error);
    void ApplyOpenFault(Printer& printer, const FaultSpec& fault);
    void Wake();
    void LookAtOpenedNodes(Clock::time_point now);
    void Serve();

    Milliseconds CollectPolls(Clock::time_point now, std::vector<pollfd>& polls,
                              std::vector<Printer*>& owners);
    void HandlePoll(Printer& printer, short revents, Clock::time_point now);
    void ReadFromLink(Printer& printer, Clock::time_point now);
    void SendReply(Printer& printer, std::vector<std::uint8_t> reply);
    void Restart(Printer& printer, Milliseconds after);
    void Stall(Printer& printer);
    void FillLink(Printer& printer);
    void EndStall(Printer& printer);
    void TakeAway(Printer& printer);
    void SwapIn(Printer& printer, const std::optional<std::string>& serial);
    void Reappear(Printer& printer);
    void HandleHookWrite(Printer& printer, UMockdevIoctlClient* client, const std::uint8_t* data,
                         std::size_t size);
    WriteOutcome AcceptWrite(Printer& printer, const std::uint8_t* data, std::size_t size);
    bool CreateUsbfs(Printer& printer, std::string* error);
    void RemoveSysfs(Printer& printer);
    void DetachTerminal(Printer& printer);

    class UsbSide;
    class Actions;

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

// The usbfs node's bulk transfers, played by the printer's own logic.
class Testbed::Impl::UsbSide final : public UsbPrinterSide {
public:
    UsbSide(Impl& impl, Printer& printer) : m_impl(impl), m_printer(printer) {}

    OutResult TakeOut(const std::uint8_t* data, std::size_t size) override {
        m_printer.repliesToUsb = true;
        const WriteOutcome outcome = m_impl.AcceptWrite(m_printer, data, size);
        OutResult result;
        result.taken = outcome.taken;
        result.stalled = outcome.stalled;
        // A printer that left before it took all of the transfer: the
        // device is gone.
        const bool left = m_printer.link == Printer::Link::kGone && outcome.taken < size;
        result.error = left ? ENODEV : outcome.error;
        return result;
    }

    std::size_t TakeIn(std::uint8_t* data, std::size_t size) override {
        const std::size_t count = std::min(size, m_printer.usbReplies.size());
        std::copy_n(m_printer.usbReplies.begin(), count, data);
        m_printer.usbReplies.erase(m_printer.usbReplies.begin(),
                                   m_printer.usbReplies.begin() + static_cast<long>(count));
        return count;
    }

    void InterfaceReleased() override {
        if (m_printer.link == Printer::Link::kStalled) m_impl.EndStall(m_printer);
        m_printer.stream.Reset();
    }

private:
    Impl& m_impl;
    Printer& m_printer;
};

// The printer's logic acting on the testbed: faults and restarts change the
// emulated nodes, replies go back on the link the last bytes came through.
class Testbed::Impl::Actions final : public PrinterLink {
public:
    Actions(Impl& impl, Printer& printer) : m_impl(impl), m_printer(printer) {}

    void SendReply(std::vector<std::uint8_t> reply) override {
        m_impl.SendReply(m_printer, std::move(reply));
    }
    void Unplug() override { m_impl.TakeAway(m_printer); }
    void Stall() override { m_impl.Stall(m_printer); }
    void Swap(const std::optional<std::string>& serial) override { m_impl.SwapIn(m_printer, serial); }
    void Restart(Milliseconds after) override { m_impl.Restart(m_printer, after); }
    void RefuseOpens(const FaultSpec& fault) override { m_impl.ApplyOpenFault(m_printer, fault); }
    bool Stopped() const override {
        return m_printer.link == Printer::Link::kGone || m_printer.link == Printer::Link::kStalled;
    }
    int NextContact() override { return m_impl.m_nextContact++; }

private:
    Impl& m_impl;
    Printer& m_printer;
};

Testbed::Impl::Impl() {
    RaiseFileLimit();
    m_testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_rootDir = root;
    g_free(root);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_openNoticeFd = OpenNoticeSocket(m_rootDir);
    m_thread = std::thread([this] { Serve(); });
}

Testbed::Impl::~Impl() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    for (auto& printer : m_printers) {
        if (printer->peerFd >= 0) close(printer->peerFd);
    }
    // The testbed closes the printers' ends and removes its directory; the
    // hooks go after it, as the testbed's worker may still call them.
    g_object_unref(m_testbed);
    for (auto& printer : m_printers) {
        if (printer->hook != nullptr) g_object_unref(printer->hook);
    }
    close(m_wakeFd);
    if (m_openNoticeFd >= 0) close(m_openNoticeFd);
}

// A program opened an lp node: every printer whose node was closed is looked
// at now rather than at the end of its back-off.
void Testbed::Impl::LookAtOpenedNodes(Clock::time_point now) {
    char path[256];
    while (recv(m_openNoticeFd, path, sizeof path, MSG_DONTWAIT) >= 0) {
    }
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        if (printer.link != Printer::Link::kIdle || printer.fd < 0) continue;
        printer.recheckAt = now;
        printer.backOff = kFirstBackOff;
    }
}

void Testbed::Impl::Wake() {
    std::uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written;
}

int Testbed::Impl::AddPrinter(const PrinterSpec& spec, std::string* error) {
    for (const FaultSpec& fault : spec.faults) {
        if (IsOpenFault(fault.kind) && geteuid() == 0 && !HasEffectiveCapability(CAP_SETPCAP)) {
            if (error != nullptr) {
                *error =
                    "busy and denied faults need an ordinary user, or root that may drop "
                    "capabilities: root opens the device node anyway. Run the emulator as a "
                    "user other than root.";
            }
            return -1;
        }
    }
    if (HasLpNode(spec.route) && LpInterface(spec) < 0) {
        if (error != nullptr) {
            *error =
                "usblp binds only to printer interfaces of protocol 1, 2 or 3: a printer with "
                "this layout has no /dev/usb/lp node (use route=libusb)";
        }
        return -1;
    }
    std::lock_guard lock(m_mutex);
    for (const FaultSpec& fault : spec.faults)
        m_openFaults = m_openFaults || IsOpenFault(fault.kind);
    auto printer = std::make_unique<Printer>();
    printer->Begin(spec, m_printers.size());
    printer->actions = std::make_unique<Actions>(*this, *printer);
    printer->SetLink(printer->actions.get());
    printer->port = static_cast<int>(m_printers.size()) + 1;
    printer->usbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(printer->port);
    printer->record.route = RouteName(spec.route);
    printer->record.usbLayout = LayoutText(LayoutOf(spec));
    if (!CreateNode(*printer, error)) return -1;
    printer->FireOpenFaults(0);
    m_printers.push_back(std::move(printer));
    Wake();
    return static_cast<int>(m_printers.size()) - 1;
}

bool Testbed::Impl::CreateNode(Printer& printer, std::string* error) {
    if (HasLpNode(printer.spec.route)) printer.lpNumber = m_nextLpNumber++;
    printer.deviceNumber = m_nextDeviceNumber++;
    printer.usbfsNumber = printer.deviceNumber;
    std::string records = SysfsRecords(printer.usbPath, printer.port, printer.lpNumber,
                                       printer.deviceNumber, printer.spec);
    GError* failure = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, records.c_str(), &failure)) {
        if (error != nullptr)
            *error = std::string("umockdev rejected the printer: ") +
                     (failure != nullptr ? failure->message : "unknown error");
        g_clear_error(&failure);
        return false;
    }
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
    // A child must not inherit the printer's end, or an unplug never shows.
    fcntl(printer.fd, F_SETFD, FD_CLOEXEC);
    fcntl(printer.fd, F_SETFL, fcntl(printer.fd, F_GETFL) | O_NONBLOCK);
    // Fully raw both ways: no flow control or signal characters in replies.
    termios modes{};
    if (tcgetattr(printer.fd, &modes) == 0) {
        cfmakeraw(&modes);
        tcsetattr(printer.fd, TCSANOW, &modes);
    }
    bool needsHook = false;
    for (std::size_t i = 0; i < printer.spec.faults.size(); ++i) {
        needsHook = needsHook || (NeedsWriteHook(printer.spec.faults[i].kind) && !printer.fired[i]);
    }
    return !needsHook || AttachHook(printer, error);
}

bool Testbed::Impl::AttachHook(Printer& printer, std::string* error) {
    if (printer.hook == nullptr) {
        printer.hook = umockdev_ioctl_base_new();
        printer.hookTarget = std::make_unique<HookTarget>(HookTarget{this, &printer});
        g_signal_connect(printer.hook, "handle-write", G_CALLBACK(&Impl::OnWrite),
                         printer.hookTarget.get());
        g_signal_connect(printer.hook, "client-connected", G_CALLBACK(&Impl::OnOpen),
                         printer.hookTarget.get());
    }
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, printer.DeviceNode().c_str(), printer.hook,
                                       &failure)) {
        if (error != nullptr)
            *error = std::string("umockdev could not hook the writes: ") +
                     (failure != nullptr ? failure->message : "unknown error");
        g_clear_error(&failure);
        return false;
    }
    return true;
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

void Testbed::Impl::ApplyOpenFault(Printer& printer, const FaultSpec& fault) {
    if (printer.link == Printer::Link::kGone) return;
    if (printer.usbfs) {
        // On the usbfs node, another program holds the interface, or the
        // node is closed to the program.
        if (fault.kind == FaultKind::kDenied) {
            chmod((m_rootDir + printer.UsbfsNodePath()).c_str(), 0);
        } else {
            printer.usbfs->HoldElsewhere();
        }
        if (printer.fd < 0) return;
    }
    int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) return;
    if (fault.kind == FaultKind::kDenied) {
        fchmod(peer, 0);
        close(peer);
        return;
    }
    // An exclusive terminal refuses further opens with EBUSY; the flag lasts
    // while a descriptor stays open.
    ioctl(peer, TIOCEXCL);
    if (printer.peerFd >= 0) close(printer.peerFd);
    printer.peerFd = peer;
}

void Testbed::Impl::Unplug(std::size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_printers.size()) return;
    TakeAway(*m_printers[index]);
    Wake();
}

void Testbed::Impl::Swap(std::size_t index, const std::optional<std::string>& serial) {
    std::lock_guard lock(m_mutex);
    if (index < m_printers.size()) SwapIn(*m_printers[index], serial);
}

std::string Testbed::Impl::DeviceNode(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < m_printers.size() ? m_printers[index]->DeviceNode() : std::string();
}

// A program that writes a short command and exits at once leaves its bytes in
// the pseudo-terminal before the serving loop wakes up; they count as received.
void Testbed::Impl::Drain() {
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        while (printer.fd >= 0) {
            if (printer.link == Printer::Link::kGone || printer.link == Printer::Link::kStalled) {
                break;
            }
            pollfd ready{printer.fd, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
            ssize_t got = read(printer.fd, m_buffer.data(), m_buffer.size());
            if (got <= 0) break;
            printer.Feed(m_buffer.data(), static_cast<std::size_t>(got));
        }
    }
}

std::vector<PrinterRecord> Testbed::Impl::Records() const {
    std::lock_guard lock(m_mutex);
    std::vector<PrinterRecord> records;
    for (const auto& printer : m_printers) {
        PrinterRecord record = printer->Snapshot();
        if (printer->usbfs) {
            const UsbfsCounts counts = printer->usbfs->Counts();
            record.interfaceClaims = counts.claims;
            record.interfaceReleases = counts.releases;
            record.driverDetaches = counts.driverDetaches;
            record.driverReattaches = counts.driverReattaches;
            record.interfaceClaimed = counts.claimed;
            record.driverBound = counts.driverBound;
            record.interfacesClaimed = counts.interfacesClaimed;
            record.altSettingsChosen = counts.altSettingsChosen;
            record.claimsRefused = counts.refusedClaims;
            record.usbTraffic = counts.traffic;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// ---- serving ------------------------------------------------------------

void Testbed::Impl::Serve() {
    std::vector<pollfd> polls;
    std::vector<Printer*> owners;
    for (;;) {
        Milliseconds timeout;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
            timeout = CollectPolls(Clock::now(), polls, owners);
        }
        int ready = poll(polls.data(), polls.size(), static_cast<int>(timeout.count()));
        if (ready < 0 && errno != EINTR) return;
        std::lock_guard lock(m_mutex);
        if ((polls[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            ssize_t got = read(m_wakeFd, &count, sizeof count);
            (void)got;
        }
        Clock::time_point now = Clock::now();
        if ((polls[1].revents & POLLIN) != 0) LookAtOpenedNodes(now);
        for (std::size_t i = kFixedPolls; i < polls.size(); ++i) {
            HandlePoll(*owners[i], polls[i].revents, now);
        }
    }
}

// Chooses the printers' ends to wait on and how long to wait at most.
Milliseconds Testbed::Impl::CollectPolls(Clock::time_point now, std::vector<pollfd>& polls,
                                         std::vector<Printer*>& owners) {
    polls.assign({pollfd{m_wakeFd, POLLIN, 0}, pollfd{m_openNoticeFd, POLLIN, 0}});
    owners.assign(kFixedPolls, nullptr);
    Clock::time_point wakeAt = now + kIdleWait;
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        if (printer.returnAt && now >= *printer.returnAt) Reappear(printer);
        if (printer.returnAt) wakeAt = std::min(wakeAt, *printer.returnAt);
        if (printer.fd < 0) continue;  // the usbfs hook serves it
        short events = POLLIN;
        Clock::time_point dueAt = now;
        switch (printer.link) {
            case Printer::Link::kGone:
                continue;
            case Printer::Link::kListening:
                // The write hook delivers a hooked printer's bytes.
                if (printer.hook != nullptr) continue;
                dueAt = printer.nextReadAt;
                break;
            case Printer::Link::kIdle:
                if (printer.hook != nullptr) continue;
                dueAt = printer.recheckAt;
                break;
            case Printer::Link::kStalled:
                events = 0;  // only the hang-up of a close matters
                dueAt = printer.recheckAt;
                break;
        }
        if (dueAt > now) {
            wakeAt = std::min(wakeAt, dueAt);
            continue;
        }
        polls.push_back(pollfd{printer.fd, events, 0});
        owners.push_back(&printer);
    }
    return std::chrono::ceil<Milliseconds>(wakeAt - now);
}

void Testbed::Impl::HandlePoll(Printer& printer, short revents, Clock::time_point now) {
    if (printer.link == Printer::Link::kGone) return;
    bool hungUp = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (printer.link == Printer::Link::kStalled) {
        if (hungUp) {
            EndStall(printer);
        } else {
            printer.recheckAt = now + kStallCheck;
        }
        return;
    }
    if ((revents & POLLIN) != 0) {
        ReadFromLink(printer, now);
        return;
    }
    if (hungUp) {
        // The program has the device closed: look again shortly.
        if (printer.link == Printer::Link::kIdle) {
            // Still closed after a back-off with nothing more to read: the
            // program dropped whatever command it had begun.
            printer.stream.Reset();
            printer.backOff = std::min(printer.backOff * 2, kMaxBackOff);
        } else {
            printer.backOff = kFirstBackOff;
        }
        printer.link = Printer::Link::kIdle;
        printer.recheckAt = now + printer.backOff;
        return;
    }
    if (printer.link == Printer::Link::kIdle) printer.link = Printer::Link::kListening;
}

void Testbed::Impl::ReadFromLink(Printer& printer, Clock::time_point now) {
    std::size_t budget = m_buffer.size();
    if (printer.spec.bytesPerSecond != 0) {
        double rate = static_cast<double>(printer.spec.bytesPerSecond);
        double burst = std::max(1.0, rate / 50.0);
        std::chrono::duration<double> elapsed = now - printer.lastRefill;
        printer.tokens = std::min(burst, printer.tokens + rate * elapsed.count());
        printer.lastRefill = now;
        budget = std::min(budget, static_cast<std::size_t>(printer.tokens));
        if (budget == 0) {
            auto wait = std::chrono::duration<double>((1.0 - printer.tokens) / rate);
            printer.nextReadAt = now + std::chrono::ceil<Milliseconds>(wait);
            printer.link = Printer::Link::kListening;
            return;
        }
    }
    ssize_t got = read(printer.fd, m_buffer.data(), budget);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        printer.link = Printer::Link::kIdle;  // EIO: the program closed the device
        printer.recheckAt = now + printer.backOff;
        return;
    }
    printer.link = Printer::Link::kListening;
    printer.backOff = kFirstBackOff;
    printer.repliesToUsb = false;
    printer.tokens -= static_cast<double>(got);
    printer.Feed(m_buffer.data(), static_cast<std::size_t>(got));
}

// ---- what the printer's logic asks of the testbed -------------------------

void Testbed::Impl::SendReply(Printer& printer, std::vector<std::uint8_t> reply) {
    if (printer.repliesToUsb || printer.fd < 0) {
        printer.usbReplies.insert(printer.usbReplies.end(), reply.begin(), reply.end());
        printer.usbfs->ReplyReady();
        return;
    }
    std::size_t sent = 0;
    while (sent < reply.size()) {
        ssize_t n = write(printer.fd, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;  // a program that reads nothing loses the reply
        sent += static_cast<std::size_t>(n);
    }
}

void Testbed::Impl::Restart(Printer& printer, Milliseconds after) {
    TakeAway(printer);
    printer.returnAt = Clock::now() + after;
}

void Testbed::Impl::Stall(Printer& printer) {
    printer.link = Printer::Link::kStalled;
    printer.recheckAt = Clock::now() + kStallCheck;
    if (printer.hook != nullptr) FillLink(printer);
}

// A hooked printer's bytes bypass the pseudo-terminal, so to make the
// program's poll for writing wait, the terminal's buffer is filled from the
// device side and its output stopped: a stopped terminal has no write room
// at all, so the node does not turn writable when the kernel moves the
// filler on (as usblp's node stays not writable while its transfer waits;
// the program's write has returned its whole count and only that poll tells
// it the block never went out).
void Testbed::Impl::FillLink(Printer& printer) {
    int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) return;
    std::vector<std::uint8_t> filler(4096, 0);
    for (int settle = 0; settle < 3; ++settle) {
        while (write(peer, filler.data(), filler.size()) > 0) {
        }
        std::this_thread::sleep_for(Milliseconds(1));
    }
    tcflow(peer, TCOOFF);
    close(peer);
}

void Testbed::Impl::EndStall(Printer& printer) {
    if (printer.hook != nullptr && printer.fd >= 0) {
        int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (peer >= 0) {
            tcflow(peer, TCOON);
            close(peer);
        }
    }
    // Whatever the program wrote into the stalled link is dropped.
    while (printer.fd >= 0 && read(printer.fd, m_buffer.data(), m_buffer.size()) > 0) {
    }
    printer.stream.Reset();
    printer.link = Printer::Link::kIdle;
    printer.recheckAt = Clock::now() + kFirstBackOff;
}

// The printer leaves: its devices leave sysfs with remove events, then its
// end is replaced with /dev/null so the program sees the hang-up at once
// (closing it would break the testbed, which closes it again later). By the
// time the program sees the hang-up, the node is gone.
void Testbed::Impl::TakeAway(Printer& printer) {
    if (printer.link == Printer::Link::kGone) return;
    RemoveSysfs(printer);
    if (printer.fd >= 0) DetachTerminal(printer);
    if (printer.usbfs) printer.usbfs->Disconnect();
    printer.usbReplies.clear();
    printer.link = Printer::Link::kGone;
    printer.record.present = false;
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

// ---- the write hook (umockdev's worker thread) ---------------------------

gboolean Testbed::Impl::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* target = static_cast<HookTarget*>(data);
    auto* impl = static_cast<Impl*>(target->impl);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(impl->m_mutex);
    impl->HandleHookWrite(*target->printer, client, argument->data,
                          static_cast<std::size_t>(argument->data_len));
    return TRUE;
}

// Every open of a hooked printer's node connects to the hook: a new open
// means the program closed the device, which ends a stall and drops an
// incomplete command.
void Testbed::Impl::OnOpen(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
    auto* target = static_cast<HookTarget*>(data);
    auto* impl = static_cast<Impl*>(target->impl);
    std::lock_guard lock(impl->m_mutex);
    Printer& printer = *target->printer;
    if (printer.link == Printer::Link::kStalled) impl->EndStall(printer);
    printer.stream.Reset();
}

void Testbed::Impl::HandleHookWrite(Printer& printer, UMockdevIoctlClient* client,
                                    const std::uint8_t* data, std::size_t size) {
    if (printer.link == Printer::Link::kGone) {
        // usblp answers a node whose printer left with ENODEV.
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    if (printer.link == Printer::Link::kStalled) {
        // The block submitted before never finishes: usblp has no room.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    printer.repliesToUsb = false;
    const WriteOutcome outcome = AcceptWrite(printer, data, size);
    const bool stopped =
        printer.link == Printer::Link::kGone || printer.link == Printer::Link::kStalled;
    if (stopped && !outcome.cut && (outcome.error == 0 || outcome.taken == 0)) {
        // The printer stopped reading or left inside this write: usblp took
        // the block for its transfer all the same, and the write returns its
        // count; the transfer never finishes, so the node stays not writable
        // (a stall) or hangs up (an unplug), and the next write fails.
        umockdev_ioctl_client_complete(client,
                                       static_cast<glong>(UsblpBlockCount(outcome.taken, size)), 0);
        return;
    }
    if (outcome.error != 0) {
        umockdev_ioctl_client_complete(client, -1, outcome.error);
        return;
    }
    umockdev_ioctl_client_complete(client, static_cast<glong>(outcome.taken), 0);
}

// The printer takes the bytes of one write (the lp node's write() or a bulk
// OUT transfer) until a fault stops it.
WriteOutcome Testbed::Impl::AcceptWrite(Printer& printer, const std::uint8_t* data,
                                        std::size_t size) {
    if (printer.link == Printer::Link::kGone) return {0, EIO, false};
    if (printer.link == Printer::Link::kStalled) return {0, 0, true};
    // Look ahead on a copy of the framing for the byte a write fault names.
    const WriteFaultHit found = printer.FindWriteFault(data, size);
    const int hit = found.fault;
    const std::size_t hitAt = found.at;
    if (hit >= 0 && printer.spec.faults[hit].kind == FaultKind::kWriteError) {
        printer.Fire(hit);
        return {0, printer.spec.faults[hit].errorNumber, false};
    }
    std::size_t taken = printer.Feed(data, hitAt);
    if (hit >= 0 && taken == hitAt && printer.link != Printer::Link::kGone &&
        printer.link != Printer::Link::kStalled) {
        printer.Fire(hit);
        Stall(printer);
        return {taken, 0, true, true};
    }
    if (taken == 0 && printer.link == Printer::Link::kGone) return {0, EIO, false};
    return {taken, 0, printer.link == Printer::Link::kStalled};
}

// ---- Testbed -------------------------------------------------------------

Testbed::Testbed() : m_impl(std::make_unique<Impl>()) {}
Testbed::~Testbed() = default;

int Testbed::AddPrinter(const PrinterSpec& spec, std::string* error) {
    return m_impl->AddPrinter(spec, error);
}

int Testbed::AddPrinters(const PrinterSpec& spec, std::size_t count, std::string* error) {
    int first = -1;
    for (std::size_t i = 0; i < count; ++i) {
        PrinterSpec one = spec;
        if (one.serial && count > 1) *one.serial += std::to_string(i);
        int index = m_impl->AddPrinter(one, error);
        if (index < 0) return -1;
        if (first < 0) first = index;
    }
    return first;
}

void Testbed::Unplug(std::size_t index) { m_impl->Unplug(index); }
void Testbed::Swap(std::size_t index, const std::optional<std::string>& serial) {
    m_impl->Swap(index, serial);
}
std::string Testbed::DeviceNode(std::size_t index) const { return m_impl->DeviceNode(index); }
std::string Testbed::RootDir() const { return m_impl->RootDir(); }
bool Testbed::ChildNeedsPermissionChecks() const {
    return geteuid() == 0 && m_impl->HasOpenFaults();
}
std::vector<PrinterRecord> Testbed::Records() const {
    m_impl->Drain();
    return m_impl->Records();
}

std::vector<PrinterRecord> Testbed::RecordsSoFar() const { return m_impl->Records(); }

std::string Testbed::RecordsJson() const {
    std::string out;
    for (const PrinterRecord& record : Records()) out += record.ToJson() + "\n";
    return out;
}

bool PreloadActive() {
    void* handle = dlopen(kPreloadLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

}  // namespace emulator
