// SPDX-License-Identifier: MIT
// usbrefirm-gadget-printer: the emulated printer as a real USB device. It
// sets up the kernel's USB printer gadget (usb_f_printer through configfs),
// binds it to a device controller (dummy_hcd's in the kernel tests, which
// the same kernel's host side enumerates as a USB printer for usblp or
// usbfs), and plays the printer's logic (tools/emulator/PrinterLogic.h) on the
// gadget's node /dev/g_printerN instead of a pseudo-terminal.
//
//     usbrefirm-gadget-printer --printer vid=1a2b,pid=3c4d,serial=SN1,version=0x0150
//         [--fault kind=unplug,at=data:262144]... [--record FILE] [--ready FILE]
//
// It runs until SIGTERM or SIGINT, then unbinds the gadget and writes what
// the printer received as one JSON line (the emulator's record) to --record
// (standard output without it). --ready names a file written once the
// gadget is bound and its node open.
//
// The faults, as a USB device plays them: unplug unbinds the gadget from
// its controller (the host sees the device leave); noreply stops reading the
// gadget's node, so its receive requests fill and the host's bulk OUT
// transfers wait on the endpoint; swap unbinds, takes the new serial number
// and binds again (a new USB device on the host), before the reply; restart
// (0.3 s after the last data byte) unbinds, waits, and binds again with the
// version the header announced.
// longreply and shortreply change the reply as elsewhere. A device cannot
// make the host's open or write fail with an errno of its choosing: busy,
// denied, shortwrite and writeerror are refused.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/emulator/EmulatorOptions.h"
#include "tools/emulator/PrinterLogic.h"
#include "usbrefirm/Version.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kUsageError = EX_USAGE;  // 64, as every program of the project
constexpr int kSetupError = 1;
constexpr Milliseconds kPollStep{100};
constexpr Milliseconds kNodeWait{10000};
constexpr Milliseconds kReplyWait{2000};
constexpr Milliseconds kDrainQuiet{300};
constexpr Milliseconds kRestartSettle{300};

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

bool WriteText(const std::string& path, const std::string& text, std::string* error = nullptr) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC | O_CREAT, 0644);
    if (fd < 0) {
        if (error != nullptr) *error = path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t n = ::write(fd, text.data(), text.size());
    int saved = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        if (error != nullptr) *error = path + ": " + std::strerror(n < 0 ? saved : EIO);
        return false;
    }
    return true;
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool MakeDir(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = "mkdir " + path + ": " + std::strerror(errno);
    return false;
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
    return text;
}

// The first device controller in /sys/class/udc.
std::string FirstController() {
    DIR* dir = ::opendir("/sys/class/udc");
    if (dir == nullptr) return {};
    std::string name;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            name = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return name;
}

bool IsDeviceFault(emulator::FaultKind kind) {
    using emulator::FaultKind;
    return kind == FaultKind::kBusy || kind == FaultKind::kDenied ||
           kind == FaultKind::kShortWrite || kind == FaultKind::kWriteError;
}

struct GadgetOptions {
    std::string gadgetDir = "/sys/kernel/config/usb_gadget/usbrefirm";
    std::string controller;  // empty: the first one
    std::string node = "/dev/g_printer0";
    std::string recordFile;
    std::string readyFile;
    emulator::PrinterSpec spec;
};

class GadgetPrinter final : public emulator::PrinterLink {
public:
    explicit GadgetPrinter(GadgetOptions options) : m_options(std::move(options)) {
        m_logic.Begin(m_options.spec, 0);
        m_logic.SetLink(this);
        m_logic.record.route = "gadget";
        m_logic.record.deviceNode = m_options.node;
    }
    ~GadgetPrinter() override { CloseNode(); }

    bool SetUp(std::string& error);
    void Serve();
    void TearDown() {
        CloseNode();
        Unbind();
    }
    std::string RecordJson() const { return m_logic.Snapshot().ToJson() + "\n"; }

    // PrinterLink
    void SendReply(std::vector<std::uint8_t> reply) override;
    void Unplug() override {
        m_gone = true;
        m_logic.record.present = false;
        CloseNode();
        Unbind();
    }
    void Stall() override { m_stalled = true; }
    void Swap(const std::optional<std::string>& serial) override;
    void Restart(Milliseconds after) override;
    void RefuseOpens(const emulator::FaultSpec&) override {}
    bool Stopped() const override { return m_gone || m_stalled; }
    int NextContact() override { return m_contacts++; }

private:
    std::string Path(const std::string& relative) const {
        return m_options.gadgetDir + "/" + relative;
    }
    bool Configure(std::string& error);
    bool Bind(std::string& error);
    void Unbind() {
        if (m_bound) WriteText(Path("UDC"), "\n");
        m_bound = false;
    }
    bool OpenNode(std::string& error);
    void CloseNode() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool Rebind();
    void Drain(std::vector<std::uint8_t>& buffer);

    GadgetOptions m_options;
    emulator::PrinterLogic m_logic;
    int m_fd = -1;
    bool m_bound = false;
    bool m_gone = false;
    bool m_stalled = false;
    bool m_replyLost = false;
    int m_contacts = 0;
};

// The gadget's configfs tree: device ids and strings, one configuration
// with one printer function whose IEEE 1284 device id names the printer.
bool GadgetPrinter::Configure(std::string& error) {
    const emulator::PrinterSpec& spec = m_options.spec;
    if (!MakeDir(m_options.gadgetDir, error)) return false;
    // A gadget left bound by an earlier run is let go first.
    if (!ReadLine(Path("UDC")).empty()) WriteText(Path("UDC"), "\n");
    if (!MakeDir(Path("strings/0x409"), error) || !MakeDir(Path("functions/printer.usb0"), error) ||
        !MakeDir(Path("configs/c.1"), error) || !MakeDir(Path("configs/c.1/strings/0x409"), error)) {
        return false;
    }
    const std::string id = "MFG:" + spec.vendorText + ";MDL:" + spec.model + ";CMD:ESC;CLS:PRINTER;";
    bool ok = WriteText(Path("idVendor"), Hex4(spec.vendorId), &error) &&
              WriteText(Path("idProduct"), Hex4(spec.productId), &error) &&
              WriteText(Path("bcdUSB"), "0x0200", &error) &&
              WriteText(Path("strings/0x409/manufacturer"), spec.vendorText, &error) &&
              WriteText(Path("strings/0x409/product"), spec.model, &error) &&
              WriteText(Path("strings/0x409/serialnumber"), spec.serial.value_or(""), &error) &&
              WriteText(Path("configs/c.1/strings/0x409/configuration"), "printer", &error);
    if (!ok) return false;
    // The function's attributes can only change while it is not linked
    // into a configuration.
    const std::string link = Path("configs/c.1/printer.usb0");
    ::unlink(link.c_str());
    WriteText(Path("functions/printer.usb0/pnp_string"), id, &error);
    if (::symlink(Path("functions/printer.usb0").c_str(), link.c_str()) != 0 && errno != EEXIST) {
        error = "symlink " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool GadgetPrinter::Bind(std::string& error) {
    std::string controller = m_options.controller;
    if (controller.empty()) controller = FirstController();
    if (controller.empty()) {
        error = "no USB device controller in /sys/class/udc (load dummy_hcd)";
        return false;
    }
    if (!WriteText(Path("UDC"), controller, &error)) return false;
    m_bound = true;
    return true;
}

bool GadgetPrinter::OpenNode(std::string& error) {
    const auto until = Clock::now() + kNodeWait;
    for (;;) {
        m_fd = ::open(m_options.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd >= 0) return true;
        if (Clock::now() >= until) {
            error = m_options.node + ": " + std::strerror(errno);
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(10));
    }
}

bool GadgetPrinter::SetUp(std::string& error) {
    if (!Configure(error) || !Bind(error) || !OpenNode(error)) return false;
    if (!m_options.readyFile.empty()) return WriteText(m_options.readyFile, "ready\n", &error);
    return true;
}

bool GadgetPrinter::Rebind() {
    std::string error;
    if (!Configure(error) || !Bind(error) || !OpenNode(error)) {
        std::cerr << "usbrefirm-gadget-printer: could not come back: " << error << "\n";
        m_gone = true;
        m_logic.record.present = false;
        return false;
    }
    return true;
}

// A reply goes out as one write on the gadget's node: the host's next bulk
// IN transfer gets it. A host that never reads leaves it queued; a gadget
// that cannot queue it in time drops it.
void GadgetPrinter::SendReply(std::vector<std::uint8_t> reply) {
    if (m_replyLost) {
        // The reply belonged to the unit that was pulled out.
        m_replyLost = false;
        return;
    }
    std::size_t sent = 0;
    const auto until = Clock::now() + kReplyWait;
    while (sent < reply.size() && m_fd >= 0 && Clock::now() < until) {
        ssize_t n = ::write(m_fd, reply.data() + sent, reply.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd entry{m_fd, POLLOUT, 0};
        ::poll(&entry, 1, static_cast<int>(kPollStep.count()));
    }
}

void GadgetPrinter::Swap(const std::optional<std::string>& serial) {
    CloseNode();
    Unbind();
    m_replyLost = true;
    if (serial) m_options.spec.serial = serial;
    Rebind();
    m_logic.record.serial = m_options.spec.serial;
}

void GadgetPrinter::Restart(Milliseconds after) {
    // The printer takes a moment over its new firmware before it restarts,
    // as real ones do. Gone within microseconds of its last byte, it would
    // leave the host's usblp with the last block's transfer finished and the
    // device gone at once (POLLOUT|POLLHUP, the same as a block cut short),
    // and the updater rightly counts that as a failed transfer.
    std::this_thread::sleep_for(kRestartSettle);
    m_logic.record.present = false;
    CloseNode();
    Unbind();
    std::this_thread::sleep_for(after);
    m_options.spec.version = m_logic.spec.version;
    if (!Rebind()) return;
    m_logic.record.version = m_logic.spec.version;
    m_logic.record.present = true;
    m_logic.stream.Reset();
}

void GadgetPrinter::Serve() {
    std::vector<std::uint8_t> buffer(65536);
    while (g_stop == 0) {
        if (m_gone || m_stalled || m_fd < 0) {
            // A stalled printer leaves its receive requests full: the host's
            // transfers wait on the endpoint until the program gives up.
            std::this_thread::sleep_for(kPollStep);
            continue;
        }
        pollfd entry{m_fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(kPollStep.count()));
        if (ready <= 0) continue;
        ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            // The host is not there (not yet configured, or gone): wait.
            std::this_thread::sleep_for(Milliseconds(10));
            continue;
        }
        if (got > 0) m_logic.Feed(buffer.data(), static_cast<std::size_t>(got));
    }
    Drain(buffer);
}

// Bytes the host's transfers left in the gadget's receive requests when the
// printer is told to stop still count as received, as a real printer's
// buffer holds them: they are taken until none come for a moment.
void GadgetPrinter::Drain(std::vector<std::uint8_t>& buffer) {
    while (!m_gone && !m_stalled && m_fd >= 0) {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(kDrainQuiet.count())) <= 0) return;
        ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got <= 0) return;
        m_logic.Feed(buffer.data(), static_cast<std::size_t>(got));
    }
}

const char* kUsage =
    "Usage: usbrefirm-gadget-printer [--printer SETTINGS] [--fault SETTINGS]... [--record FILE]\n"
    "         [--ready FILE] [--gadget CONFIGFS_DIR] [--udc CONTROLLER] [--node DEVICE]\n"
    "Plays an emulated printer (the settings of usbrefirm-emulate --help) as a USB device\n"
    "through the kernel's printer gadget, until SIGTERM; then writes its record.\n"
    "-h or --help alone shows this text, -V or --version alone the version.\n";

bool ParseCommandLine(int argc, char** argv, GadgetOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        std::string detail;
        if (option == "--printer") {
            std::size_t count = 1;
            if (!emulator::ParsePrinter(value, options.spec, count, detail)) {
                error = option + " " + value + ": " + detail;
                return false;
            }
        } else if (option == "--fault") {
            std::size_t printer = 0;
            emulator::FaultSpec fault;
            if (!emulator::ParseFault(value, printer, fault, detail)) {
                error = option + " " + value + ": " + detail;
                return false;
            }
            if (IsDeviceFault(fault.kind)) {
                error = option + " " + value +
                        ": a USB device cannot make the host's open or write fail with an "
                        "errno of its own; use unplug, noreply, shortreply, longreply or swap";
                return false;
            }
            options.spec.faults.push_back(fault);
        } else if (option == "--record") {
            options.recordFile = value;
        } else if (option == "--ready") {
            options.readyFile = value;
        } else if (option == "--gadget") {
            options.gadgetDir = value;
        } else if (option == "--udc") {
            options.controller = value;
        } else if (option == "--node") {
            options.node = value;
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    GadgetOptions options;
    std::string error;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::cout << "usbrefirm-gadget-printer " << usbrefirm::kVersion << '\n';
        return 0;
    }
    if (!ParseCommandLine(argc, argv, options, error)) {
        std::cerr << "usbrefirm-gadget-printer: " << error << "\n" << kUsage;
        return kUsageError;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    GadgetPrinter printer(options);
    if (!printer.SetUp(error)) {
        std::cerr << "usbrefirm-gadget-printer: " << error << "\n";
        printer.TearDown();
        return kSetupError;
    }
    printer.Serve();
    printer.TearDown();
    const std::string json = printer.RecordJson();
    if (options.recordFile.empty()) {
        std::cout << json << std::flush;
    } else if (!WriteText(options.recordFile, json, &error)) {
        std::cerr << "usbrefirm-gadget-printer: " << error << "\n";
        return kSetupError;
    }
    return 0;
}
