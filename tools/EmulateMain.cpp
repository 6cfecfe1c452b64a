// usbrefirm-emulate: runs a command against emulated USB printers and prints
// what each printer received.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/EmulatorOptions.h"
#include "tools/PrinterEmulator.h"

namespace {

// Parses the arguments, adds the requested printers to a Testbed, runs the command there and
// writes the testbed's records as JSON. The command's status becomes the exit status, while 1 and
// 2 also report failures of the tool itself.
constexpr int kUsageError = 2;
constexpr int kSetupError = 1;

// Entry i of counts belongs to entry i of printers, so counts must be at least as long. The first
// failure ends the loop.
bool AddPrinters(emulator::Testbed& testbed, const emulator::EmulateOptions& options) {
    for (std::size_t i = 0; i < options.printers.size(); ++i) {
        std::string error;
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
    // Closing flushes the buffer before the check, so a late write error is caught as well as a
    // failed open.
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
    emulator::Testbed testbed;
    if (!AddPrinters(testbed, options)) return kSetupError;
    int status = testbed.RunCommand(options.command);
    // Written even when the command failed; if writing fails, kSetupError replaces the command's
    // status.
    if (!WriteRecord(testbed.RecordsJson(), options.recordFile)) return kSetupError;
    return status;
}
