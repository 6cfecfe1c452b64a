// SPDX-License-Identifier: MIT
#pragma once
// The USB descriptor layout of an emulated printer: its interfaces, their
// alternate settings (class, subclass, protocol) and each setting's
// endpoints, as real printers have them: a plain bidirectional printer
// interface, alternate settings for the unidirectional and vendor-specific
// protocols, IPP over USB beside or before the printer interface.
//
// The printer takes its escape commands on its command channel: the first
// interface with a bidirectional printer setting (7/1/2) that has a bulk OUT
// and a bulk IN endpoint, and the first such setting in it. Bytes sent
// anywhere else are recorded, not obeyed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

struct UsbEndpointSpec {
    std::uint8_t address = 0;  // bit 7: IN
    bool interrupt = false;    // else bulk
};

struct UsbAltSettingSpec {
    std::uint8_t interfaceClass = 0x07;
    std::uint8_t subClass = 0x01;
    std::uint8_t protocol = 0x02;
    std::vector<UsbEndpointSpec> endpoints;
};

struct UsbInterfaceSpec {
    std::vector<UsbAltSettingSpec> altSettings;  // alternate setting = index
};

// Interface number = index.
using UsbLayout = std::vector<UsbInterfaceSpec>;

// One interface, one setting: interfaceClass/1/2 with bulk OUT 0x01 and IN 0x82.
UsbLayout DefaultLayout(std::uint8_t interfaceClass);

// A named layout ("multifunction", ...) or the compact form: interfaces
// separated by ':', an interface's settings by '+', a setting as
// CLASS/SUBCLASS/PROTOCOL in hexadecimal, optionally followed by '@' and its
// endpoint addresses separated by '.' (hexadecimal, 'i' after one: interrupt).
// Without '@', interface N's settings get bulk OUT N+1 and, except 7/1/1,
// bulk IN 0x80|(N+1). False with a message on error.
bool ParseUsbLayout(const std::string& text, UsbLayout& layout, std::string& error);

// The named layouts: name, compact form and what they stand for.
struct NamedLayout {
    const char* name;
    const char* compact;
    const char* description;
};
const std::vector<NamedLayout>& NamedLayouts();

// The layout in the compact form.
std::string LayoutText(const UsbLayout& layout);

// The device descriptor and the one configuration, as usbfs and sysfs give them.
std::vector<std::uint8_t> LayoutDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                            const UsbLayout& layout);

struct CommandChannel {
    int interfaceNumber = 0;
    int altSetting = 0;
    std::uint8_t outEndpoint = 0;
    std::uint8_t inEndpoint = 0;
};
std::optional<CommandChannel> FindCommandChannel(const UsbLayout& layout);

// Bytes that crossed one endpoint of one alternate setting.
struct EndpointTraffic {
    int interfaceNumber = 0;
    int altSetting = 0;
    std::uint8_t endpoint = 0;  // bit 7: IN (printer to program)
    std::uint64_t bytes = 0;
};

// The interface the kernel's usblp binds to (its lp node hangs below it):
// the first with a printer setting of protocol 1, 2 or 3; -1 when none.
int UsblpInterface(const UsbLayout& layout);

}  // namespace emulator
