// SPDX-License-Identifier: MIT
// Another program on a printer, for the tests: opens the printer's node with
// the updater's own device file, says so, and holds it until told to let go.
//
//     hold-printer NODE READY_FD RELEASE_FD
//
// Writes the open's result (0 or errno) as one line into descriptor READY_FD,
// followed by the device file's explanation of a failed open when it has one,
// then waits for the end of descriptor RELEASE_FD, closes the node and exits
// 0 (1 when the open failed). Pipes, not named FIFOs: umockdev's preload holds
// its path lock while a FIFO's open waits, which would stop the emulator.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/DeviceFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: hold-printer NODE READY_FD RELEASE_FD\n";
        return 64;
    }
    const int ready = std::atoi(argv[2]);
    const int release = std::atoi(argv[3]);
    const auto file = platform::MakeSystemDeviceFile();
    const std::int32_t result = file->Open(argv[1]);
    std::string line = std::to_string(result) + "\n";
    if (result != 0 && !file->OpenProblem().empty()) line += file->OpenProblem() + "\n";
    if (write(ready, line.data(), line.size()) < 0) return 1;
    close(ready);
    if (result != 0) return 1;
    char byte = 0;
    while (read(release, &byte, 1) > 0) {
    }
    file->Close();
    return 0;
}
