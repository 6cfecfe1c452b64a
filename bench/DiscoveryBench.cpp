// SPDX-License-Identifier: MIT
// Times printer discovery on the system's device table: run it under
// usbrefirm-emulate with many emulated printers.
// Usage: usbrefirm-bench-discovery MATCH_TEXT [ROUNDS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "printer/CUSBaccess.h"

// Runs the same device search over and over on one CUSBaccess object and prints the fastest and
// the mean round. A search that returns a nonzero code ends the program at once with 1, without
// printing any times.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: usbrefirm-bench-discovery MATCH_TEXT [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string matchText = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    CUSBaccess access;
    double best = 1e9;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        // The steady clock never runs backwards, so setting the system time during a round cannot
        // distort it.
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t code = access.FindPrinters(matchText, "usblp");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (code != 0) {
            std::fprintf(stderr, "FindPrinters failed with %d\n", code);
            return 1;
        }
        best = ms < best ? ms : best;
        total += ms;
    }
    // Taken once after the last round, outside the timed span; a count of 0 prints 0.000 a printer
    // instead of dividing by zero.
    const int found = access.GetPrinterCount();
    std::printf(
        "found %d printers; discovery best %.2f ms, mean %.2f ms; %.3f ms a printer (best)\n",
        found, best, total / rounds, found > 0 ? best / found : 0.0);
    return 0;
}
