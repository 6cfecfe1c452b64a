// SPDX-License-Identifier: MIT
// usbrefirm-emulate: runs a command against emulated USB printers and prints
// what each printer received.

#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/emulator/EmulatorOptions.h"
#include "tools/emulator/PrinterEmulator.h"
#include "usbrefirm/Version.h"

namespace {

// Turns the command line into a testbed of emulated printers, runs the given command against it
// and writes out what the printers received. Parsing comes first, and usage errors, help and
// version return before the process re-executes itself under the preload. After a successful
// execv, main starts again from the top with the same arguments, so the testbed is created only
// when no further restart can follow. The exit status is the command's own unless parsing, printer
// setup or writing the record fails.
constexpr int kUsageError = EX_USAGE;  // 64, as every program of the project
constexpr int kSetupError = 1;
constexpr const char* kReexecMark = "USBREFIRM_EMULATE_REEXEC";

// The emulator itself runs under umockdev's preload, so that umockdev can read
// the emulated devices back when it sends their uevents.
void ReexecUnderPreload(char** argv) {
    if (emulator::PreloadActive()) {
        unsetenv(kReexecMark);
        return;
    }
    if (getenv(kReexecMark) != nullptr) return;  // the preload did not load: go on without
    std::string preload = getenv("LD_PRELOAD") != nullptr ? getenv("LD_PRELOAD") : "";
    preload += std::string(preload.empty() ? "" : ":") + "libumockdev-preload.so.0";
    std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
    // AddressSanitizer stops a program at start when another library is loaded ahead of its
    // runtime, as a preload is, unless this check is off.
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    setenv(kReexecMark, "1", 1);
    execv("/proc/self/exe", argv);
    // Reached only when execv failed, since a successful one does not return; the run then goes on
    // in this process.
    unsetenv(kReexecMark);
}

bool AddPrinters(emulator::Testbed& testbed, const emulator::EmulateOptions& options) {
    for (std::size_t i = 0; i < options.printers.size(); ++i) {
        std::string error;
        // A negative result means failure. counts[i] belongs to printers[i], so both vectors must
        // keep the same length.
        if (testbed.AddPrinters(options.printers[i], options.counts[i], &error) < 0) {
            std::cerr << "usbrefirm-emulate: printer " << i << ": " << error << "\n";
            return false;
        }
    }
    return true;
}

bool WriteRecord(const std::string& json, const std::string& file) {
    if (file.empty()) {
        std::cout << json << std::flush;
        return true;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << json;
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the stream state tested next.
    out.close();
    if (!out) {
        std::cerr << "usbrefirm-emulate: cannot write the record to " << file
                  << ": check that its folder exists and is writable\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    emulator::EmulateOptions options;
    std::string error;
    if (!emulator::ParseArguments(arguments, options, error)) {
        std::cerr << "usbrefirm-emulate: " << error << "\n";
        return kUsageError;
    }
    if (options.help) {
        std::cout << emulator::HelpText();
        return 0;
    }
    if (options.version) {
        std::cout << "usbrefirm-emulate " << usbrefirm::kVersion << "\n";
        return 0;
    }
    ReexecUnderPreload(argv);
    emulator::Testbed testbed;
    if (!AddPrinters(testbed, options)) return kSetupError;
    int status = testbed.RunCommand(options.command);
    if (!WriteRecord(testbed.RecordsJson(), options.recordFile)) return kSetupError;
    return status;
}
