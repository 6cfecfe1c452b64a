// SPDX-License-Identifier: MIT
// The testbed's life and its public face: the umockdev testbed made and torn
// down, printers added and looked up, their records gathered.

#include "tools/emulator/PrinterEmulator.h"

#include <dlfcn.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tools/emulator/TestbedImpl.h"

namespace emulator {
namespace {


// Reads the calling thread's own capability sets (pid 0) and tests one effective bit. Version 3
// spreads the bits over 32-bit words: CAP_SETPCAP, 8, is bit 8 of data[0], while capability 39
// would be bit 7 of data[1]. A failed call counts as not having the capability.
bool HasEffectiveCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return ((data[capability / 32].effective >> (capability % 32)) & 1u) != 0;
}

// Lifts the soft limit on open files to the hard limit, which needs no privilege. The change holds
// for the whole process and is inherited by its children; if it fails, the old limit simply stays.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Whether the testbed can play the printer as described; false with the
// reason in error when it cannot.
bool CanEmulate(const PrinterSpec& spec, std::string* error) {
    for (const FaultSpec& fault : spec.faults) {
        // An ordinary user passes without the capability test; only root without CAP_SETPCAP is
        // turned away.
        if (IsOpenFault(fault.kind) && geteuid() == 0 && !HasEffectiveCapability(CAP_SETPCAP)) {
            if (error != nullptr) {
                *error =
                    "busy and denied faults need an ordinary user, or root that may drop "
                    "capabilities: root opens the device node anyway. Run the emulator as a "
                    "user other than root.";
            }
            return false;
        }
    }
    if (HasLpNode(spec.route) && LpInterface(spec) < 0) {
        if (error != nullptr) {
            *error =
                "usblp binds only to printer interfaces of protocol 1, 2 or 3: a printer with "
                "this layout has no /dev/usb/lp node (use route=libusb)";
        }
        return false;
    }
    return true;
}

}  // namespace

Testbed::Impl::Impl() {
    RaiseFileLimit();
    m_testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_rootDir = root;
    g_free(root);
    StartServing();
}

Testbed::Impl::~Impl() {
    // Serving ends before the descriptors and printers below are released.
    StopServing();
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

// Returns the new printer's index, or -1 with nothing added to m_printers. The lock is held from
// numbering to push_back, so the index, the port and the place in the list agree.
int Testbed::Impl::AddPrinter(const PrinterSpec& spec, std::string* error) {
    if (!CanEmulate(spec, error)) return -1;
    std::lock_guard lock(m_mutex);
    for (const FaultSpec& fault : spec.faults)
        m_openFaults = m_openFaults || IsOpenFault(fault.kind);
    auto printer = std::make_unique<Printer>();
    printer->Begin(spec, m_printers.size());
    // The Printer lives on the heap, so its address stays the same when the unique_ptr moves into
    // m_printers; the link set here relies on that.
    printer->actions = std::make_unique<Actions>(*this, *printer);
    printer->SetLink(printer->actions.get());
    // Ports count from 1: the printer at index 0 gets port 1 and a path ending in usb1/1-1, the
    // one at index 2 ends in usb1/1-3.
    printer->port = static_cast<int>(m_printers.size()) + 1;
    printer->usbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(printer->port);
    printer->record.route = RouteName(spec.route);
    printer->record.usbLayout = LayoutText(LayoutOf(spec));
    // On failure the printer is destroyed before it joins the list, so the next one added takes
    // the same index and port.
    if (!CreateNode(*printer, error)) return -1;
    printer->FireOpenFaults(0);
    m_printers.push_back(std::move(printer));
    Wake();
    return static_cast<int>(m_printers.size()) - 1;
}

std::string Testbed::Impl::DeviceNode(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    // An index past the end gives an empty string.
    return index < m_printers.size() ? m_printers[index]->DeviceNode() : std::string();
}

std::vector<PrinterRecord> Testbed::Impl::Records() const {
    std::lock_guard lock(m_mutex);
    std::vector<PrinterRecord> records;
    for (const auto& printer : m_printers) {
        PrinterRecord record = printer->Snapshot();
        // Only a printer with a usbfs side has these counts; the others keep what Snapshot gave.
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

// ---- Testbed -------------------------------------------------------------

Testbed::Testbed() : m_impl(std::make_unique<Impl>()) {}
Testbed::~Testbed() = default;

int Testbed::AddPrinter(const PrinterSpec& spec, std::string* error) {
    return m_impl->AddPrinter(spec, error);
}

// Returns the index of the first copy. A failure part way returns -1 but leaves the earlier copies
// in place; a count of 0 also returns -1, with error untouched.
int Testbed::AddPrinters(const PrinterSpec& spec, std::size_t count, std::string* error) {
    int first = -1;
    for (std::size_t i = 0; i < count; ++i) {
        PrinterSpec one = spec;
        // Copies need distinct serial numbers: SN with a count of 3 becomes SN0, SN1 and SN2. A
        // single printer keeps its serial as given, and a missing one stays missing.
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
// Root passes file permission checks that would stop an ordinary user, so only a root caller with
// open faults needs its child restricted.
bool Testbed::ChildNeedsPermissionChecks() const {
    return geteuid() == 0 && m_impl->HasOpenFaults();
}
std::vector<PrinterRecord> Testbed::Records() const {
    // Drain comes before Records takes the lock and copies; RecordsSoFar skips this step.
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
    // RTLD_NOLOAD loads nothing: it yields a handle only if the library is already in the process.
    // That handle adds a reference, which dlclose gives back.
    void* handle = dlopen(kPreloadLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

}  // namespace emulator
