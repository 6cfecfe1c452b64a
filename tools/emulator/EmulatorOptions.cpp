// SPDX-License-Identifier: MIT
// Parsing of usbrefirm-emulate's options. Every error names the option and
// the value, and says what is expected.

#include "tools/emulator/EmulatorOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace emulator {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Cuts the text at commas and each item at its first '=', so "vid=feed,notready" gives {vid, feed}
// and {notready, ""}. A value may hold further '=' signs but no comma, as there is no way to
// escape one. Order and duplicates are kept, which lets a later setting override an earlier one.
Fields SplitFields(const std::string& text) {
    Fields fields;
    std::size_t start = 0;
    // A trailing comma leaves start equal to the size, where substr is still valid and gives an
    // empty item; end + 1 then exceeds the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        // Empty items are dropped, so "a,,b" reads like "a,b" and an empty text gives no fields at
        // all.
        if (!item.empty()) {
            std::size_t equals = item.find('=');
            if (equals == std::string::npos) {
                fields.emplace_back(item, "");
            } else {
                fields.emplace_back(item.substr(0, equals), item.substr(equals + 1));
            }
        }
        start = end + 1;
    }
    return fields;
}

// Accepts the text only when strtoull consumes all of it and the result is at most max; value
// stays untouched on failure. A leading minus is refused first because strtoull would negate into
// the unsigned range: "-1" would come back as the largest value with no error set.
bool ParseNumber(const std::string& text, int base, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an error left
    // by an earlier call would make a good number fail.
    errno = 0;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    // The end pointer stops at the first character that is no digit of the base, so "12x" is
    // refused rather than read as 12.
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    value = parsed;
    return true;
}

// Reads a 16-bit hexadecimal word with or without "0x": "feed" and "0xfeed" both give 0xFEED, and
// "1" gives 0x0001. The limit of 0xFFFF keeps the narrowing cast lossless. The key serves only the
// error text, so settings other than ids can use this too.
bool ParseHexId(const std::string& key, const std::string& text, std::uint16_t& id,
                std::string& error) {
    std::uint64_t value = 0;
    // A bare "0x" leaves no digits here, and ParseNumber refuses the empty text.
    std::string digits = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
    if (!ParseNumber(digits, 16, 0xFFFF, value)) {
        error = key + "=" + text + ": expected four hexadecimal digits, e.g. " + key + "=feed";
        return false;
    }
    id = static_cast<std::uint16_t>(value);
    return true;
}

// Converts decimal seconds to whole milliseconds, cutting off the rest: "0.5" gives 500 ms and
// "0.0005" gives 0 ms. The delay is written only on success.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& delay) {
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, since strtod leaves end on the terminator and returns 0
    // for it. The negated comparison also refuses "nan", which compares false with everything, and
    // the upper limit refuses "inf" and keeps the cast below in range.
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400) return false;
    delay = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    return true;
}

// Takes one of the listed names, matched in exactly this case, or else a decimal number from 1 to
// 4095. Other errors can thus be given by number without a table entry.
bool ParseErrno(const std::string& text, int& number) {
    static const std::pair<const char*, int> names[] = {
        {"EIO", EIO},       {"ENODEV", ENODEV},       {"EPIPE", EPIPE},
        {"ENOSPC", ENOSPC}, {"ETIMEDOUT", ETIMEDOUT}, {"EPROTO", EPROTO},
        {"EBUSY", EBUSY},   {"EACCES", EACCES},       {"ENXIO", ENXIO},
        {"EINTR", EINTR}};
    for (const auto& [name, value] : names) {
        if (text == name) {
            number = value;
            return true;
        }
    }
    std::uint64_t value = 0;
    // Zero is refused because as an errno it means that no error happened.
    if (!ParseNumber(text, 10, 4095, value) || value == 0) return false;
    number = static_cast<int>(value);
    return true;
}

// Matches the whole name and leaves kind untouched when none fits. ParseFault spells out the
// accepted names in its error text, so a new entry here has to be added there as well.
bool ParseFaultKind(const std::string& text, FaultKind& kind) {
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"noreply", FaultKind::kNoReply},
        {"shortreply", FaultKind::kShortReply},
        {"unplug", FaultKind::kUnplug},
        {"shortwrite", FaultKind::kShortWrite},
        {"writeerror", FaultKind::kWriteError},
        {"busy", FaultKind::kBusy},
        {"denied", FaultKind::kDenied},
        {"longreply", FaultKind::kLongReply},
        {"swap", FaultKind::kSwap}};
    for (const auto& [name, value] : kinds) {
        if (text == name) {
            kind = value;
            return true;
        }
    }
    return false;
}

// Splits at the first colon: "data:65536" sets atData and position 65536, while "command:2" clears
// atData and means the third command. The fault is changed only after the whole text has passed.
bool ParsePosition(const std::string& text, FaultSpec& fault, std::string& error) {
    std::size_t colon = text.find(':');
    std::string where = text.substr(0, colon);
    std::uint64_t value = 0;
    // The missing colon must be tested first: colon + 1 would wrap to 0 for npos, and the number
    // would be looked for in the whole text. An empty number, as in "data:", is refused by
    // ParseNumber.
    if (colon == std::string::npos || (where != "command" && where != "data") ||
        !ParseNumber(text.substr(colon + 1), 10, UINT64_MAX, value)) {
        error = "at=" + text + ": expected at=command:N (N-th command, from 0) or at=data:OFFSET";
        return false;
    }
    fault.atData = where == "data";
    fault.position = value;
    return true;
}

bool ParseRoute(const std::string& text, Route& route) {
    static const std::pair<const char*, Route> routes[] = {
        {"usblp", Route::kUsblp}, {"libusb", Route::kLibusb}, {"both", Route::kBoth}};
    for (const auto& [name, value] : routes) {
        if (text == name) {
            route = value;
            return true;
        }
    }
    return false;
}

// Checks only that the text is a number from 0 to 1000000. Whether such a printer exists cannot be
// told yet, because its --printer may stand later on the command line; ApplyPending compares the
// number with the final list.
bool ParsePrinterIndex(const std::string& text, std::size_t& printer, std::string& error) {
    std::uint64_t value = 0;
    if (!ParseNumber(text, 10, 1000000, value)) {
        error = "printer=" + text + ": expected the number of a --printer, counting from 0";
        return false;
    }
    printer = static_cast<std::size_t>(value);
    return true;
}

// Joins the names with ", " for the error text of layout=. They come from the same table as
// LayoutHelp's list, so a layout added there shows in both.
std::string LayoutNames() {
    std::string names;
    for (const NamedLayout& layout : NamedLayouts()) {
        names += (names.empty() ? "" : ", ") + std::string(layout.name);
    }
    return names;
}

// Applies one setting to the spec, or to count, which is kept apart because it says how many
// printers to make from the spec. Each key overwrites its own field, so the last of several wins:
// "serial=A,noserial" leaves no serial number, the reverse order leaves A. The error starts at the
// setting; ParseOption puts the option in front of it.
bool ParsePrinterField(const std::string& key, const std::string& value, PrinterSpec& spec,
                       std::size_t& count, std::string& error) {
    std::uint64_t number = 0;
    if (key == "vid") return ParseHexId(key, value, spec.vendorId, error);
    if (key == "pid") return ParseHexId(key, value, spec.productId, error);
    if (key == "serial") {
        spec.serial = value;
    } else if (key == "noserial") {
        spec.serial.reset();
    } else if (key == "vendor") {
        spec.vendorText = value;
    } else if (key == "model") {
        spec.model = value;
    } else if (key == "version") {
        // ParseHexId's own message gives an id as its example, so it is replaced by one that shows
        // how a version word is written.
        if (!ParseHexId(key, value, spec.version, error)) {
            error = "version=" + value + ": expected a version word, e.g. version=0x0123 for 1.23";
            return false;
        }
    } else if (key == "notready") {
        // The value is not looked at, so "notready=0" also sets the flag; noserial works the same
        // way.
        spec.notReady = true;
    } else if (key == "restart") {
        std::chrono::milliseconds delay{};
        if (!ParseSeconds(value, delay)) {
            error = "restart=" + value + ": expected seconds, e.g. restart=2 or restart=0.5";
            return false;
        }
        spec.restartAfter = delay;
    } else if (key == "bps") {
        // Zero passes here, unlike in ParseSlow, where it marks a missing setting. No cast is
        // needed because the field is as wide as the parser's result.
        if (!ParseNumber(value, 10, UINT64_MAX, spec.bytesPerSecond)) {
            error = "bps=" + value + ": expected bytes per second, e.g. bps=100000";
            return false;
        }
    } else if (key == "class") {
        // The limit of 0xFF keeps the cast to eight bits lossless: "class=07" gives 7, and
        // "class=100" is refused.
        if (!ParseNumber(value, 16, 0xFF, number)) {
            error = "class=" + value + ": expected a hexadecimal interface class, e.g. class=07";
            return false;
        }
        spec.interfaceClass = static_cast<std::uint8_t>(number);
    } else if (key == "route") {
        if (!ParseRoute(value, spec.route)) {
            error = "route=" + value + ": expected usblp, libusb or both";
            return false;
        }
    } else if (key == "driver") {
        spec.kernelDriver = value;
    } else if (key == "layout") {
        std::string detail;
        // The layout text reaches this point whole because its compact form separates parts with
        // ':', '+', '/', '@' and '.', and not with the comma that SplitFields cuts at. The detail
        // holds the layout parser's reason and goes in front of the list of names.
        if (!ParseUsbLayout(value, spec.usbLayout, detail)) {
            error = "layout=" + value + ": " + detail + "; or a name: " + LayoutNames();
            return false;
        }
    } else if (key == "count") {
        if (!ParseNumber(value, 10, 10000, number) || number == 0) {
            error = "count=" + value + ": expected a number of printers from 1 to 10000";
            return false;
        }
        count = static_cast<std::size_t>(number);
    } else {
        // This list is kept by hand, so a new branch above needs its key added here and in
        // HelpText.
        error = "unknown printer setting \"" + key +
                "\"; known: vid, pid, serial, noserial, vendor, model, version, notready, "
                "restart, bps, class, route, driver, layout, count";
        return false;
    }
    return true;
}

}  // namespace

// Applies the settings in order on top of what the spec already holds, so settings left out keep
// the caller's values, and an empty text leaves the spec as it was with a count of 1. It stops at
// the first bad setting with the earlier ones already applied, so after false the spec must not be
// used.
bool ParsePrinter(const std::string& text, PrinterSpec& spec, std::size_t& count,
                  std::string& error) {
    count = 1;
    for (const auto& [key, value] : SplitFields(text)) {
        if (!ParsePrinterField(key, value, spec, count, error)) return false;
    }
    return true;
}

// Reads the settings of one fault in whatever order they come and checks how they fit together
// only after the loop. The printer number is returned beside the fault, since the printer's spec
// may not exist yet; without printer= it is 0. As in ParsePrinter, a failure can leave the fault
// partly filled.
bool ParseFault(const std::string& text, std::size_t& printer, FaultSpec& fault,
                std::string& error) {
    printer = 0;
    bool haveKind = false;
    for (const auto& [key, value] : SplitFields(text)) {
        std::uint64_t number = 0;
        if (key == "printer") {
            if (!ParsePrinterIndex(value, printer, error)) return false;
        } else if (key == "kind") {
            if (!ParseFaultKind(value, fault.kind)) {
                error = "kind=" + value +
                        ": expected noreply, shortreply, unplug, shortwrite, writeerror, busy, "
                        "denied, longreply or swap";
                return false;
            }
            haveKind = true;
        } else if (key == "at") {
            if (!ParsePosition(value, fault, error)) return false;
        } else if (key == "bytes") {
            // The upper limit of 36 is the length of the identity reply, the longer of the two
            // replies HelpText describes.
            if (!ParseNumber(value, 10, 36, number)) {
                error = "bytes=" + value + ": expected the reply bytes to send, 0 to 36";
                return false;
            }
            fault.replyBytes = static_cast<std::size_t>(number);
        } else if (key == "stale") {
            // A version word is written digit for digit in hexadecimal, so stale=0099 is stored as
            // 0x0099 and stands for 0.99.
            if (!ParseHexId(key, value, fault.staleVersion, error)) return false;
        } else if (key == "serial") {
            fault.swapSerial = value;
        } else if (key == "errno") {
            if (!ParseErrno(value, fault.errorNumber)) {
                error = "errno=" + value + ": expected a name such as EIO or ENODEV, or a number";
                return false;
            }
        } else {
            error = "unknown fault setting \"" + key +
                    "\"; known: printer, kind, at, bytes, errno, stale, serial";
            return false;
        }
    }
    if (!haveKind) {
        error = "a --fault needs kind=..., e.g. --fault printer=0,kind=unplug,at=data:65536";
        return false;
    }
    // This has to wait until the loop is done because kind= and at= may come in either order.
    // "kind=busy,at=data:0" is refused, while "kind=busy,at=command:0" passes.
    if ((fault.kind == FaultKind::kBusy || fault.kind == FaultKind::kDenied) && fault.atData) {
        error = "busy and denied faults act on opens: give at=command:N, not a data offset";
        return false;
    }
    return true;
}

// Reads the printer number, 0 if not given, and the required rate. A rate of 0 stands for "not
// given yet", which is why an explicit bps=0 is refused in the loop: after it, zero can only mean
// that bps= was missing.
bool ParseSlow(const std::string& text, std::size_t& printer, std::uint64_t& bytesPerSecond,
               std::string& error) {
    printer = 0;
    bytesPerSecond = 0;
    for (const auto& [key, value] : SplitFields(text)) {
        if (key == "printer") {
            if (!ParsePrinterIndex(value, printer, error)) return false;
        } else if (key == "bps") {
            if (!ParseNumber(value, 10, UINT64_MAX, bytesPerSecond) || bytesPerSecond == 0) {
                error = "bps=" + value + ": expected bytes per second above 0, e.g. bps=100000";
                return false;
            }
        } else {
            error = "unknown slow-link setting \"" + key + "\"; known: printer, bps";
            return false;
        }
    }
    if (bytesPerSecond == 0) {
        error = "a --slow needs bps=N, e.g. --slow printer=0,bps=100000";
        return false;
    }
    return true;
}

namespace {

// Faults and link rates with the printer numbers they name, held back until all options are read.
// This lets "--fault printer=1,..." stand before the second --printer. Both lists keep the order
// of the command line.
struct Pending {
    std::vector<std::pair<std::size_t, FaultSpec>> faults;
    std::vector<std::pair<std::size_t, std::uint64_t>> slows;
};

// Steps i onto the value, so that the increment in ParseArguments' loop then moves on to the next
// option. The value is taken as it stands, even when it looks like an option: in "--record --" the
// dashes become the file name and do not start the command. When nothing follows, i stays where it
// was.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string& value,
               std::string& error) {
    const std::string& option = arguments[i];
    if (i + 1 >= arguments.size()) {
        error = option + " needs a value; see --help";
        return false;
    }
    value = arguments[++i];
    return true;
}

// Attaches the held-back faults and rates to their printers and refuses numbers outside the list.
// The number counts --printer options and not the printers made from them: "--printer count=3" is
// one entry, so only printer=0 is valid for it. A failure leaves the earlier entries applied.
bool ApplyPending(const Pending& pending, EmulateOptions& options, std::string& error) {
    for (const auto& [printer, fault] : pending.faults) {
        if (printer >= options.printers.size()) {
            error = "--fault printer=" + std::to_string(printer) + ": there are only " +
                    std::to_string(options.printers.size()) + " --printer options (from 0)";
            return false;
        }
        options.printers[printer].faults.push_back(fault);
    }
    for (const auto& [printer, bps] : pending.slows) {
        if (printer >= options.printers.size()) {
            error = "--slow printer=" + std::to_string(printer) + ": there are only " +
                    std::to_string(options.printers.size()) + " --printer options (from 0)";
            return false;
        }
        // This runs after all --printer settings, so --slow overrides a bps= of the same printer
        // wherever the two stand, and the last of several --slow options wins.
        options.printers[printer].bytesPerSecond = bps;
    }
    return true;
}

// Handles the option at i and its value, if it takes one. Printers go straight into options, while
// faults and rates go to pending. An entry is appended even when its text was bad, so the caller
// must stop on false and not use the options.
bool ParseOption(const std::vector<std::string>& arguments, std::size_t& i, EmulateOptions& options,
                 Pending& pending, std::string& error) {
    // The reference is bound to the element before TakeValue moves i, so it still names the
    // option, not the value, in the comparisons and the error below.
    const std::string& option = arguments[i];
    std::string value;
    if (option == "--help" || option == "-h") {
        options.help = true;
        return true;
    }
    if (option == "--version" || option == "-V") {
        options.version = true;
        return true;
    }
    // Unknown names are refused before a value is looked for, so a mistyped option at the end of
    // the line is reported as unknown and not as lacking a value.
    if (option != "--printer" && option != "--fault" && option != "--slow" &&
        option != "--record") {
        error = "unknown option " + option + "; see --help";
        return false;
    }
    if (!TakeValue(arguments, i, value, error)) return false;
    std::string detail;
    bool ok = true;
    if (option == "--printer") {
        PrinterSpec spec;
        std::size_t count = 1;
        ok = ParsePrinter(value, spec, count, detail);
        // Spec and count are appended together because main pairs them by index.
        options.printers.push_back(spec);
        options.counts.push_back(count);
    } else if (option == "--fault") {
        std::pair<std::size_t, FaultSpec> fault;
        ok = ParseFault(value, fault.first, fault.second, detail);
        pending.faults.push_back(fault);
    } else if (option == "--slow") {
        std::pair<std::size_t, std::uint64_t> slow;
        ok = ParseSlow(value, slow.first, slow.second, detail);
        pending.slows.push_back(slow);
    } else {
        options.recordFile = value;
    }
    // The detail already names the setting, so a bad id reads "--printer pid=xyz: pid=xyz:
    // expected four hexadecimal digits, e.g. pid=feed".
    if (!ok) error = option + " " + value + ": " + detail;
    return ok;
}

}  // namespace

// Reads options up to "--", takes the rest as the command, adds a default printer if none was
// given and last attaches the pending faults and rates. The last step must follow the others
// because it checks printer numbers against the final list. On false the error is set and options
// may be half filled.
bool ParseArguments(const std::vector<std::string>& arguments, EmulateOptions& options,
                    std::string& error) {
    Pending pending;
    std::size_t i = 0;
    for (; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (!ParseOption(arguments, i, options, pending, error)) return false;
    }
    // Help and version need no command, so they return before the checks below. A bad option
    // before "--" still fails even beside --help, because the loop above has to finish first.
    if (options.help || options.version) return true;
    // Here i stands on the "--", which is skipped; a later "--" belongs to the command. Without
    // one, i equals the size and the command stays empty, as it does when "--" comes last, and the
    // next check reports both.
    if (i < arguments.size()) options.command.assign(arguments.begin() + i + 1, arguments.end());
    if (options.command.empty()) {
        error =
            "no command to run: give it after \"--\", e.g. usbrefirm-emulate --printer "
            "serial=SN1 -- ./usbrefirm";
        return false;
    }
    // With this entry in place before ApplyPending runs, a --fault or --slow for printer 0 works
    // without a --printer.
    if (options.printers.empty()) {
        options.printers.emplace_back();
        options.counts.push_back(1);
    }
    return ApplyPending(pending, options, error);
}

namespace {

// Builds the part of the help that replaces @LAYOUTS@: for each named layout, one line with its
// name and description and one, indented further, with its compact form. Each line ends in a
// newline, which is why the count=N line follows the placeholder directly in the help text.
std::string LayoutHelp() {
    std::string text;
    for (const NamedLayout& layout : NamedLayouts()) {
        std::string line = "                         " + std::string(layout.name) + ": ";
        text += line + layout.description + "\n";
        text += "                           " + std::string(layout.compact) + "\n";
    }
    return text;
}

}  // namespace

// The text is a raw string, so its spaces and line breaks are printed exactly as they stand here.
// It repeats defaults, limits and setting names that are defined elsewhere, so a change to the
// parsers above has to be carried over by hand; only the layouts are filled in from their table.
std::string HelpText() {
    std::string text = R"(Usage: usbrefirm-emulate [OPTIONS] -- COMMAND [ARGUMENTS...]

Runs COMMAND against emulated USB printers (umockdev: no real USB needed), then
prints what each printer received as one JSON line per printer and exits with
COMMAND's exit status (128+N when a signal N killed it, 127 when it could not
be started, 64 for a usage error, 1 when the printers could not be set up).

COMMAND runs with libusbrefirm-exclusive-lp.so and libumockdev-preload.so.0
after what LD_PRELOAD holds (the first keeps each lp node open in one file at a
time, as usblp does: another open fails EBUSY until that file is closed),
UMOCKDEV_DIR set to the testbed, and verify_asan_link_order=0 in ASAN_OPTIONS.
Each printer appears to libudev as /dev/usb/lpN (usbmisc) under a
USB interface of class 07 and a USB device with the given ids and serial, and
answers on its node:
  status   ESC E0 00 00 00 0F 00  -> 15 bytes; byte 5 is 0x80 when not ready
  identity ESC 12 00 00 00 24 00  -> 36 bytes of INQUIRY data: vendor text at
           8-15, model at 16-31, version digits at 33-35 ("123" for 0x0123)
  header   ESC F8 00 00 00 80 00, then 128 header bytes
  data     ESC F9 00 00 00 00 L3 L2 L1 L0 00 (big-endian L), then L data bytes
A reply is cut to the length byte of its command if that is smaller.

Options:
  --printer SETTINGS   Add a printer (repeatable; printers are numbered from 0
                       in the order given). Without any, one default printer.
                       SETTINGS is a comma-separated list of:
      vid=feed           USB vendor id, hexadecimal (default feed)
      pid=face           USB product id, hexadecimal (default face)
      serial=TEXT        serial number (default SN000100)
      noserial           no serial number attribute at all
      vendor=TEXT        INQUIRY vendor text, bytes 8-15 (default EMULATED)
      model=TEXT         INQUIRY model name, bytes 16-31 (default USB PRINTER)
      version=0x0110     version word the identity reply reports (default 0x0100)
      notready           the status reply says "not ready"
      restart=SECONDS    after a complete data transfer the printer vanishes
                         (remove uevents) for SECONDS and comes back as a new
                         /dev/usb/lpN node with the version of the header it
                         received (byte 10 major, byte 11 minor as 0-99)
      bps=N              the link takes at most N bytes per second
      class=07           USB interface class, hexadecimal (not 07: not a printer)
      route=usblp        how the program reaches it: usblp (a /dev/usb/lpN node),
                         libusb (no lp node: only the USB device's usbfs node
                         /dev/bus/usb/001/DDD, which answers libusb's bulk
                         transfers), or both (the two nodes for one device)
      driver=NAME        the kernel driver bound to the printer interface as the
                         usbfs node reports it (default: none; usblp for both);
                         a program on that route detaches it and re-attaches it
      layout=LAYOUT      the USB interfaces and their alternate settings, as the
                         usbfs node and sysfs's descriptors give them (default:
                         one interface, CLASS/1/2 with bulk OUT 01 and IN 82):
                         a name from the list below, or interfaces separated by
                         ':', an interface's settings (0, 1, ...) by '+', each
                         setting CLASS/SUBCLASS/PROTOCOL in hexadecimal with
                         '@' and its endpoint addresses separated by '.' (81-8f
                         IN, 01-0f OUT, bulk; 83i an interrupt endpoint).
                         Without '@', interface N gets bulk OUT N+1 and, except
                         for 7/1/1, bulk IN 8(N+1). The printer obeys commands
                         only on its first bidirectional setting (7/1/2) with
                         a bulk OUT and IN endpoint; bytes elsewhere are only
                         recorded. The lp node and a kernel driver belong to
                         the first interface with a 7/1/1, 7/1/2 or 7/1/3
                         setting (usblp's); a layout without one has no lp node.
@LAYOUTS@      count=N            add N such printers; a serial gets 0..N-1 appended
                       Example: --printer vid=feed,pid=face,serial=SN1,version=0x0110
                                --printer route=libusb,layout=multifunction
  --fault SETTINGS     Inject a fault into one printer (repeatable). Each fault
                       fires once. SETTINGS:
      printer=N          the printer, by its --printer number (default 0)
      kind=KIND          one of:
        noreply            a status or identity command goes unanswered (the
                           read times out); at a header or data command or a
                           data offset the printer stops reading until the
                           program closes the device, so the write times out
        shortreply         the reply to that command is cut (status, identity)
        unplug             the printer is pulled out: the open device hangs up
                           (POLLHUP, EIO), the node and the sysfs entries vanish
                           (ENOENT on open) with remove uevents
        shortwrite         the write() carrying that byte takes only the bytes
                           before it; then the link stalls until the device is
                           closed, so the rest of the write times out
        writeerror         the write() carrying that byte fails with errno
                           and takes nothing
        busy               opens fail with EBUSY from that command on
        denied             opens fail with EACCES from that command on
                           (run as root, COMMAND runs without the capabilities
                           that would open the node anyway)
        longreply          the reply to that command (status, identity) is
                           followed by a stale identity reply (see stale=)
        swap               at that command another printer takes the node
                           (before the reply goes out): the USB device gets
                           the serial number of serial= and a new device number
      at=command:N       at the N-th command the printer receives, from 0
                         (noreply, shortreply, unplug: when its command bytes are
                         complete; shortwrite, writeerror: at its last command
                         byte; busy, denied: the open for that command fails)
      at=data:OFFSET     at byte OFFSET of the data of a data command
                         (not for busy and denied)
      bytes=K            shortreply: send K bytes (default half the reply)
      errno=NAME         writeerror: EIO (default), ENODEV, EPIPE, ... or a number
      stale=VVVV         longreply: the stale reply's version word in hex,
                         e.g. 0099 for 0.99 (default)
      serial=TEXT        swap: the new printer's serial number (default SWAPPED)
                       Example: --fault printer=0,kind=unplug,at=data:65536
                       On the libusb route a write is a bulk OUT transfer and a
                       read a bulk IN transfer; busy means another program
                       holds the command channel's interface (its claim fails
                       EBUSY);
                       unplug ends transfers with ENODEV; a writeerror other
                       than EPIPE or ENODEV arrives as EIO (a bus error).
  --slow printer=N,bps=B
                       The same as bps=B in printer N's settings.
  --record FILE        Write the JSON lines to FILE instead of standard output,
                       so COMMAND's own output stays clean.
  -h, --help           Show this text.
  -V, --version        Show the version.

Record (one JSON line per printer):
  {"printer":0,"node":"/dev/usb/lp0","vid":"feed","pid":"face","serial":"SN1",
   "version":"0x0110","present":true,"restarts":0,"firstContact":0,
   "commands":["status","identity","header","data"],
   "commandBytes":["1be000000f0000",...],"commandAt":[T,...],
   "commandDoneAt":[T,...],"header":"<256 hex digits>",
   "dataDeclared":L,"dataReceived":N,"dataSha256":"<hex>","strayBytes":0,
   "faults":["unplug@data:65536"],"route":"libusb","interfaceClaims":4,
   "interfaceReleases":4,"driverDetaches":0,"driverReattaches":0,
   "interfaceClaimed":false,"driverBound":false}
  header, dataDeclared, dataReceived and dataSha256 belong to the last header
  and data commands; dataSha256 is the SHA-256 of the data bytes received.
  firstContact is the order in which the printers received their first command
  (0 first, -1 for a printer that received none). commandAt gives, for each
  command, when its bytes were complete, and commandDoneAt when its header or
  data bytes were (0 while incomplete), in microseconds since the Unix epoch.
  interfaceClaims and interfaceReleases count the programs' claims and releases
  of interfaces on the usbfs node, driverDetaches and driverReattaches their
  requests to detach and re-attach the kernel driver; interfaceClaimed and
  driverBound say how they left it. On the usbfs node an interface belongs to
  one open of the node at a time: claimsRefused counts the claims that failed
  with EBUSY because another program or a kernel driver held the interface.
  usbLayout is the layout in the compact form, interfacesClaimed the
  interfaces claimed (each once), altSettingsChosen each alternate setting a
  program selected ("INTERFACE.SETTING"), and usbTraffic the bytes on each
  endpoint of each setting:
  {"interface":1,"alt":0,"endpoint":"02","bytes":1234}.
)";
    // The placeholder must stay in the text: if find returned npos, replace would throw
    // std::out_of_range. Only its first occurrence is replaced.
    text.replace(text.find("@LAYOUTS@"), std::strlen("@LAYOUTS@"), LayoutHelp());
    return text;
}

}  // namespace emulator
