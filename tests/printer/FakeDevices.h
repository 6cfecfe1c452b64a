// SPDX-License-Identifier: MIT
#pragma once
// Fakes of the platform's device table, device file and printer lock, for
// tests of the printer access object and of the runs. The table lists names
// with their device nodes; the device file plays one scripted printer per
// node and records every write it receives; the lock is held in memory.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/PrinterLock.h"
#include "platform/usb/DeviceFile.h"
#include "platform/usb/DeviceTable.h"
#include "printer/ProgressSink.h"

namespace fake {

using Bytes = std::vector<std::uint8_t>;

class DeviceTable final : public platform::IDeviceTable {
public:
    struct Entry {
        std::string name;
        std::string target;
        bool targetReadable = true;  // false: QueryTarget fails for this name
        // How many more times ConfirmTarget finds the printer of the listing
        // at its node (-1: always); after that the node belongs to another
        // printer or to none.
        int confirmationsLeft = -1;
    };

    // Appends an entry; the listing keeps this order.
    Entry& Add(const std::string& name, const std::string& target) {
        m_entries.push_back({name, target, true, -1});
        return m_entries.back();
    }
    std::vector<Entry>& Entries() { return m_entries; }

    bool supported = true;
    std::int32_t listError = 0;  // nonzero: ListNames fails with it
    std::size_t listCalls = 0;

    bool IsSystemSupported() const override { return supported; }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        ++listCalls;
        names.clear();
        if (listError != 0) return listError;
        for (const Entry& entry : m_entries) names.push_back(entry.name);
        return 0;
    }

    bool QueryTarget(const std::string& name, std::string& target) override {
        for (const Entry& entry : m_entries) {
            if (entry.name != name) continue;
            if (!entry.targetReadable) return false;
            target = entry.target;
            return true;
        }
        return false;
    }

    bool ConfirmTarget(const std::string& name, std::string& target, std::string& unit) override {
        ++confirmCalls;
        for (Entry& entry : m_entries) {
            if (entry.name != name) continue;
            if (entry.confirmationsLeft == 0) return false;
            if (entry.confirmationsLeft > 0) --entry.confirmationsLeft;
            unit = entry.target;
            return QueryTarget(name, target);
        }
        return false;
    }
    std::size_t confirmCalls = 0;

private:
    std::vector<Entry> m_entries;
};

// What one printer node does when written to or read from.
struct Node {
    // Replies handed out by the reads, in order. A reply shorter than the
    // read asked for is a short read; a nonzero error fails the read after
    // delivering the bytes.
    struct Reply {
        Bytes bytes;
        std::int32_t error = 0;
    };
    // A write (counted from 0 over the node's life) that takes only `taken`
    // bytes and then fails with `error` (0: a short write without error).
    struct WriteFault {
        std::size_t taken = 0;
        std::int32_t error = 0;
    };

    bool present = true;         // false: the printer was unplugged
    std::int32_t openError = 0;  // nonzero: every open fails with it
    std::deque<Reply> replies;
    std::map<std::size_t, WriteFault> writeFaults;
    // Writes (counted as writeFaults are) after which the printer is still
    // busy with the bytes it was handed: a write that can use the wait runs
    // its work there.
    std::set<std::size_t> busyAfterWrites;
    // When no scripted reply is queued, answer the status and identity
    // commands like a printer with these replies.
    std::optional<Bytes> statusReply;
    std::optional<Bytes> identityReply;

    // Bytes that arrived and were not read yet: a reply longer than its read
    // leaves the rest here for the next read, as a device does.
    Bytes input;

    // Every write call's bytes as taken, in order.
    std::vector<Bytes> writes;
    std::size_t opens = 0;
    std::size_t reads = 0;
    std::size_t discards = 0;

    // All bytes written to the node, joined.
    Bytes AllWritten() const {
        Bytes all;
        for (const Bytes& write : writes) all.insert(all.end(), write.begin(), write.end());
        return all;
    }
};

class DeviceFile final : public platform::IDeviceFile {
public:
    Node& AddNode(const std::string& target) { return m_nodes[target]; }
    Node& NodeAt(const std::string& target) { return m_nodes.at(target); }
    bool IsOpen() const { return m_open != nullptr; }
    // Set when Open was called while a node was still open.
    bool openedTwice = false;

    std::int32_t Open(const std::string& target) override {
        if (m_open != nullptr) openedTwice = true;
        m_open = nullptr;
        auto found = m_nodes.find(target);
        if (found == m_nodes.end()) return ENOENT;
        Node& node = found->second;
        ++node.opens;
        if (!node.present) return ENODEV;
        if (node.openError != 0) return node.openError;
        m_open = &node;
        return 0;
    }

    std::int32_t Write(const std::uint8_t* data, std::size_t size, std::size_t& written) override {
        written = 0;
        if (m_open == nullptr) return EBADF;
        const std::size_t index = m_open->writes.size();
        written = size;
        std::int32_t error = 0;
        auto fault = m_open->writeFaults.find(index);
        if (fault != m_open->writeFaults.end()) {
            written = std::min(size, fault->second.taken);
            error = fault->second.error;
        }
        m_open->writes.emplace_back(data, data + written);
        return error;
    }

    std::int32_t WriteUsingWait(const std::uint8_t* data, std::size_t size, std::size_t& written,
                                const std::function<void()>& whileBusy) override {
        const std::size_t index = m_open != nullptr ? m_open->writes.size() : 0;
        const std::int32_t result = Write(data, size, written);
        if (whileBusy && result == 0 && written == size &&
            m_open->busyAfterWrites.count(index) != 0) {
            whileBusy();
        }
        return result;
    }

    std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) override {
        received = 0;
        if (m_open == nullptr) return EBADF;
        ++m_open->reads;
        Bytes& input = m_open->input;
        std::int32_t error = 0;
        if (input.size() < size) {
            Node::Reply reply = NextReply(*m_open);
            input.insert(input.end(), reply.bytes.begin(), reply.bytes.end());
            error = reply.error;
        }
        received = std::min(size, input.size());
        std::copy_n(input.begin(), received, data);
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(received));
        return error;
    }

    void DiscardInput() override {
        if (m_open == nullptr) return;
        ++m_open->discards;
        m_open->input.clear();
    }

    void Close() override { m_open = nullptr; }

private:
    static Node::Reply NextReply(Node& node) {
        if (!node.replies.empty()) {
            Node::Reply reply = node.replies.front();
            node.replies.pop_front();
            return reply;
        }
        // Nothing scripted: answer the last command written, or time out
        // with no bytes.
        if (!node.writes.empty() && node.writes.back().size() >= 2) {
            const std::uint8_t operation = node.writes.back()[1];
            if (operation == kStatusOperation && node.statusReply) return {*node.statusReply, 0};
            if (operation == kIdentityOperation && node.identityReply) {
                return {*node.identityReply, 0};
            }
        }
        return {};
    }

    static constexpr std::uint8_t kStatusOperation = 0xE0;
    static constexpr std::uint8_t kIdentityOperation = 0x12;

    std::unordered_map<std::string, Node> m_nodes;
    Node* m_open = nullptr;
};

// A 15-byte status reply with the given byte 5 (bit 7: not ready).
inline Bytes StatusReply(std::uint8_t byte5) {
    Bytes reply(15, 0x00);
    reply[5] = byte5;
    return reply;
}

// A 36-byte identity reply whose revision bytes 33 to 35 hold the characters
// of version text "M.mm" given as "Mmm", for example "123" for 1.23.
inline Bytes IdentityReply(const std::string& digits) {
    Bytes reply(36, ' ');
    for (std::size_t i = 0; i < 3 && i < digits.size(); ++i) {
        reply[33 + i] = static_cast<std::uint8_t>(digits[i]);
    }
    return reply;
}

// Printers of model 1A2B:3C4D at version 1.50, ready, with serials SN0,
// SN1, ... at /dev/usb/lp0, lp1, ...
inline void AddReadyPrinters(DeviceTable& table, DeviceFile& devices, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string node = "/dev/usb/lp" + std::to_string(i);
        table.Add("USB#VID_1A2B&PID_3C4D#SN" + std::to_string(i) + "#lp" + std::to_string(i), node);
        Node& printer = devices.AddNode(node);
        printer.statusReply = StatusReply(0x00);
        printer.identityReply = IdentityReply("150");
    }
}

// A printer lock of this process only, always granted: for targets that test
// the commands, not the machine's lock (which costs a dozen system calls a
// command).
class PrinterLock final : public platform::IPrinterLock {
public:
    std::int32_t Acquire(const std::string& key) override {
        held = key;
        ++acquisitions;
        return 0;
    }
    void Release() override { held.reset(); }
    const std::string& Problem() const override { return m_noProblem; }
    bool IsHeldFor(const std::string& key) const override { return held == key; }

    std::optional<std::string> held;
    std::size_t acquisitions = 0;

private:
    std::string m_noProblem;
};

// Records the progress a transfer reports.
class ProgressRecorder final : public IProgressSink {
public:
    void SetRange(std::uint32_t upper) override { ranges.push_back(upper); }
    void SetPosition(std::uint32_t position) override { positions.push_back(position); }

    std::vector<std::uint32_t> ranges;
    std::vector<std::uint32_t> positions;
};

}  // namespace fake
