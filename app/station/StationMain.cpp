// SPDX-License-Identifier: MIT
// usbrefirm-station [--parallel N] [--file NAME] -- NAME...
//
// The engine of usbrefirm-tool update, which starts it in the package's folder
// with the device names of the printers the user agreed to update, and reads
// its standard output: one JSON line per change of a printer's state. Not
// meant to be run by hand.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/station/StationEngine.h"
#include "config/Codes.h"
#include "usbrefirm/Version.h"

namespace {

constexpr const char* kUsage =
    "usage: usbrefirm-station [--parallel N] [--file NAME] -- NAME...\n"
    "The engine of usbrefirm-tool update, which starts it; see usbrefirm-tool(1).\n";

// Writes line and a line feed to standard output, whole; false once the
// reader has gone.
bool WriteLine(const std::string& line) {
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

int Usage() {
    std::cerr << kUsage;
    return exitstatus::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // The tool may end before the printers have: the engine then goes on
    // unheard, rather than be killed by a write to the closed pipe mid-data.
    signal(SIGPIPE, SIG_IGN);

    station::EngineSettings settings;
    std::vector<std::string> names;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "-h" || word == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (word == "-V" || word == "--version") {
            std::cout << "usbrefirm-station " << usbrefirm::kVersion << '\n';
            return 0;
        }
        if (word == "--parallel" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value.empty() || value.size() > 3 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                return Usage();
            }
            settings.parallel = std::stoul(value);
            if (settings.parallel < 1 || settings.parallel > 255) return Usage();
        } else if (word == "--file" && i + 1 < argc) {
            settings.fileName = argv[++i];
        } else {
            return Usage();
        }
    }
    for (; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty()) return Usage();

    station::StationEngine engine(std::move(names), settings, WriteLine);
    engine.Run();
    return 0;
}
