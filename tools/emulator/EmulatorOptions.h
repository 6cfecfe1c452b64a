// SPDX-License-Identifier: MIT
#pragma once
// The command line of usbrefirm-emulate: printers, faults and slow links as
// "key=value,..." texts, then "--" and the command to run.

#include <string>
#include <vector>

#include "tools/emulator/PrinterSpec.h"

namespace emulator {

struct EmulateOptions {
    std::vector<PrinterSpec> printers;
    std::vector<std::size_t> counts;  // copies of each printer (count=N)
    std::string recordFile;           // empty: the record goes to standard output
    std::vector<std::string> command;
    bool help = false;
    bool version = false;  // -V, --version
};

// "vid=feed,pid=face,serial=SN1,model=...,version=0x0110,notready,restart=2".
bool ParsePrinter(const std::string& text, PrinterSpec& spec, std::size_t& count,
                  std::string& error);
// "printer=0,kind=unplug,at=data:65536"; printer is the index of --printer.
bool ParseFault(const std::string& text, std::size_t& printer, FaultSpec& fault,
                std::string& error);
// "printer=0,bps=2000".
bool ParseSlow(const std::string& text, std::size_t& printer, std::uint64_t& bytesPerSecond,
               std::string& error);
bool ParseArguments(const std::vector<std::string>& arguments, EmulateOptions& options,
                    std::string& error);
std::string HelpText();

}  // namespace emulator
