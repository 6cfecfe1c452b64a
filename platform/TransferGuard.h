// SPDX-License-Identifier: MIT
#pragma once
// A printer whose firmware stops halfway may no longer start. Two things
// besides the printer itself could cut a transfer short: a signal that ends
// the program, and the program ending on its own account (its display went
// away, its window was destroyed). Both wait for the transfer here.
//
// TransferGuard holds the signals that would end the program (SIGINT,
// SIGTERM, SIGHUP) while firmware goes to a printer. A signal that arrives
// while a guard lives is kept, and acted on as the program would have acted on
// it when the last guard ends. Outside guards the signals do what they did
// before. Guards may nest and live on any thread.
//
// Every printer command passes the printer work gate. Whoever must end the
// program closes the gate (EndPrinterWork): no new command starts, the one
// under way finishes, and a transfer whose header has gone keeps going until
// its last data byte. Only then does the program end.

#include <string>

namespace platform {

class TransferGuard {
public:
    TransferGuard();
    ~TransferGuard();
    TransferGuard(const TransferGuard&) = delete;
    TransferGuard& operator=(const TransferGuard&) = delete;
};

// At the start of a printer command; false once the gate is closed or a held
// signal waits for the transfers under way, and the command must then send
// nothing. A command that continues a transfer (a
// TransferGuard lives) still passes: the printer's data must go whole.
bool EnterPrinterCommand(bool continuesTransfer);
// At the end of every command that EnterPrinterCommand let pass.
void LeavePrinterCommand();

// The transfer to `printer` (as the user knows it: node and serial number),
// whose header command went out, ended; complete when every data byte went.
void NoteTransferEnd(const std::string& printer, bool complete);

// What the program had done to printers when the gate closed.
struct PrinterWorkAccount {
    bool transferUnderWay = false;  // a transfer was under way when the gate closed
    bool anyTransfer = false;       // some transfer ended in this process
    bool lastComplete = false;      // the last transfer that ended went whole
    std::string lastPrinter;        // and the printer it went to
};

// Closes the gate for good and waits until no command and no transfer is under
// way. Callable from any thread that is not itself doing printer work.
PrinterWorkAccount EndPrinterWork();

}  // namespace platform
