// SPDX-License-Identifier: MIT
#pragma once
// One emulated printer's own logic, apart from the link it is served on: it
// takes the program's bytes, splits them into commands, answers the status
// and identity commands, records the header and the data (with their
// SHA-256), and fires the printer's faults at their command or data byte.
// What a fault or a finished transfer does to the link (the printer is
// pulled out, stops reading, restarts, another unit takes its place) is
// asked of a PrinterLink: umockdev's pseudo-terminals and usbfs imitation in
// the testbed (tools/PrinterEmulator.cpp), a real USB device through the
// kernel's printer gadget in the gadget printer (tools/GadgetPrinter.cpp).

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/CommandStream.h"
#include "tools/PrinterSpec.h"

namespace emulator {

// What the printer's logic needs from the link that carries its bytes.
class PrinterLink {
public:
    virtual ~PrinterLink() = default;
    // Sends a reply to the program (it may be lost when nobody reads).
    virtual void SendReply(std::vector<std::uint8_t> reply) = 0;
    // The printer is pulled out now.
    virtual void Unplug() = 0;
    // The printer stops reading; the bytes after the current one stay with
    // the program (or in the link's own buffers).
    virtual void Stall() = 0;
    // Another unit takes this one's node now, with serial (nullopt: the same).
    virtual void Swap(const std::optional<std::string>& serial) = 0;
    // After a complete data transfer: the printer goes away and comes back
    // after the given time with the version the logic has set.
    virtual void Restart(std::chrono::milliseconds after) = 0;
    // A busy or denied fault: opens are refused from now on.
    virtual void RefuseOpens(const FaultSpec& fault) = 0;
    // Whether the printer takes no more bytes (gone or stalled).
    virtual bool Stopped() const = 0;
    // The order of this printer's first command among all printers served.
    virtual int NextContact() = 0;
};

// The faults a write meets: the first fault among them and the byte of the
// write it hits (size when none).
struct WriteFaultHit {
    int fault = -1;
    std::size_t at = 0;
};

class PrinterLogic {
public:
    PrinterLogic();
    ~PrinterLogic();
    PrinterLogic(const PrinterLogic&) = delete;
    PrinterLogic& operator=(const PrinterLogic&) = delete;

    // Takes the printer's description and starts a fresh record.
    void Begin(const PrinterSpec& printerSpec, std::size_t index);
    void SetLink(PrinterLink* link) { m_link = link; }

    // Takes the program's bytes until the printer stalls or vanishes; returns
    // how many it took.
    std::size_t Feed(const std::uint8_t* bytes, std::size_t size);
    // Where a write of these bytes would meet a short write or write error
    // fault, looked up on a copy of the framing.
    WriteFaultHit FindWriteFault(const std::uint8_t* data, std::size_t size) const;
    // Index of an unfired fault of this kind at this place, or -1.
    int FindFault(FaultKind kind, bool atData, std::uint64_t position) const;
    void Fire(int fault);
    // Fires the busy and denied faults due before command index position.
    void FireOpenFaults(std::uint64_t position);
    // Whether some unfired fault of the kinds chosen by want is left.
    template <typename Want>
    bool HasUnfiredFault(Want want) const {
        for (std::size_t i = 0; i < spec.faults.size(); ++i) {
            if (!fired[i] && want(spec.faults[i].kind)) return true;
        }
        return false;
    }
    // The record with the SHA-256 of the data received so far.
    PrinterRecord Snapshot() const;

    PrinterSpec spec;
    std::vector<bool> fired;
    CommandStream stream;
    PrinterRecord record;

private:
    bool CheckDataFaults();
    void OnCommand();
    void Reply(std::vector<std::uint8_t> reply);
    void OnDataComplete();

    PrinterLink* m_link = nullptr;
    GChecksum* m_sha = nullptr;
};

// "unplug@data:65536": a fault's kind and place, as records list them.
std::string FaultName(const FaultSpec& fault);
bool IsWriteFault(FaultKind kind);
bool IsOpenFault(FaultKind kind);
// Lower-case hexadecimal of bytes.
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace emulator
