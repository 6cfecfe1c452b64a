// SPDX-License-Identifier: MIT
// The printers Windows knows: the present interfaces of the USB printer
// class (usbprint.sys), found with SetupAPI. An entry's name is the
// interface's path as the system spells it, without its "\\?\" prefix:
// "usb#vid_1a2b&pid_3c4d#SERIAL#{28d78fad-...}", the fields the device name
// parser and the configuration's match text (VID_xxxx&PID_yyyy, matched
// against the upper-cased name) look for. The target is the whole path.
#include <windows.h>
// after windows.h, which it needs
#include <setupapi.h>

#include <memory>
#include <new>
#include <unordered_map>

#include "platform/StatusCodes.h"
#include "platform/usb/DeviceTable.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// GUID_DEVINTERFACE_USBPRINT, the interface class of usbprint.sys.
constexpr GUID kUsbPrintInterface = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};
constexpr char kPathPrefix[] = "\\\\?\\";

struct DeviceSetDeleter {
    void operator()(void* set) const { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceSet = std::unique_ptr<void, DeviceSetDeleter>;

DeviceSet OpenPresentPrinters() {
    const HDEVINFO set = SetupDiGetClassDevsW(&kUsbPrintInterface, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    return DeviceSet(set == INVALID_HANDLE_VALUE ? nullptr : set);
}

// The interface's path; empty when it cannot be read.
std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    auto buffer = std::make_unique<BYTE[]>(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr) == 0) {
        return {};
    }
    return win32::Narrow(detail->DevicePath);
}

std::string NameOf(const std::string& path) {
    return path.starts_with(kPathPrefix) ? path.substr(sizeof kPathPrefix - 1) : path;
}

class SetupApiDeviceTable final : public IDeviceTable {
public:
    // Windows 2000 and later list interfaces this way; nothing older runs
    // this program.
    bool IsSystemSupported() const override { return true; }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        names.clear();
        m_paths.clear();
        try {
            const DeviceSet set = OpenPresentPrinters();
            if (!set) return win32::LastErrno();
            SP_DEVICE_INTERFACE_DATA entry{};
            entry.cbSize = sizeof entry;
            for (DWORD index = 0; SetupDiEnumDeviceInterfaces(
                                      set.get(), nullptr, &kUsbPrintInterface, index, &entry) != 0;
                 ++index) {
                const std::string path = InterfacePath(set.get(), entry);
                if (path.empty()) continue;
                std::string name = NameOf(path);
                if (m_paths.emplace(name, path).second) names.push_back(std::move(name));
            }
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_ITEMS) {
                names.clear();
                m_paths.clear();
                return win32::ErrnoOf(error);
            }
            return status::kSuccess;
        } catch (const std::bad_alloc&) {
            names.clear();
            m_paths.clear();
            return status::kNoMemory;
        }
    }

    bool QueryTarget(const std::string& name, std::string& target) override {
        const auto found = m_paths.find(name);
        if (found == m_paths.end()) return false;
        target = found->second;
        return true;
    }

    // The path names one device interface of one USB device (its instance
    // carries the serial number or, without one, the port): while that
    // interface is present it is the printer the listing found.
    bool ConfirmTarget(const std::string& name, std::string& target, std::string& unit) override {
        const auto found = m_paths.find(name);
        if (found == m_paths.end()) return false;
        const HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        if (set == INVALID_HANDLE_VALUE) return false;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        const bool present =
            SetupDiOpenDeviceInterfaceW(set, win32::Widen(found->second).c_str(), 0, &entry) != 0 &&
            (entry.Flags & SPINT_ACTIVE) != 0 && (entry.Flags & SPINT_REMOVED) == 0;
        SetupDiDestroyDeviceInfoList(set);
        if (!present) return false;
        target = found->second;
        unit = found->second;
        return true;
    }

private:
    // Name to path of the last listing.
    std::unordered_map<std::string, std::string> m_paths;
};

}  // namespace

const char* RouteName(const std::string&) { return "usbprint"; }

std::unique_ptr<IDeviceTable> MakeSystemDeviceTable() {
    return std::make_unique<SetupApiDeviceTable>();
}

}  // namespace platform
