// SPDX-License-Identifier: MIT
#pragma once
// An open printer device node. Every read and write is bounded in time; the
// counts of bytes actually moved are reported back, as the printer commands
// need them to tell a short transfer from a failed one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class IDeviceFile {
public:
    virtual ~IDeviceFile() = default;

    // Opens the node for reading and writing. 0 or errno.
    virtual std::int32_t Open(const std::string& target) = 0;
    // Writes until all bytes are taken or the time is up. 0 or errno;
    // written tells how many bytes went out either way.
    virtual std::int32_t Write(const std::uint8_t* data, std::size_t size,
                               std::size_t& written) = 0;
    // Writes as Write does, and runs whileBusy (when not empty) at most once:
    // when the device has been handed every byte but has not yet taken the
    // last of them (a usblp printer still busy with its block), before
    // waiting for it. The writer would spend that time waiting anyway. A
    // file that cannot tell never runs it, so the caller does the work
    // itself later.
    virtual std::int32_t WriteUsingWait(const std::uint8_t* data, std::size_t size,
                                        std::size_t& written,
                                        const std::function<void()>& whileBusy) {
        static_cast<void>(whileBusy);
        return Write(data, size, written);
    }
    // Reads until size bytes arrived or the time is up. 0 or errno;
    // received tells how many bytes arrived either way.
    virtual std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) = 0;
    // Drops every byte that has arrived and not been read, without waiting:
    // a reply longer than its read leaves bytes that must not answer the next
    // command.
    virtual void DiscardInput() = 0;
    virtual void Close() = 0;
    // Why the last Open failed, when its errno alone does not tell the user
    // (another program holds the printer, say): one sentence naming the cause
    // and what to do. Empty after a successful Open or a self-explaining error.
    virtual std::string OpenProblem() const { return {}; }
};

// The printer's time-out for one read or one write, in milliseconds.
constexpr int kDeviceTimeoutMs = 7000;

// Opens each target by its route: a usblp node O_RDWR|O_NOCTTY|O_CLOEXEC|O_NONBLOCK,
// waited on with poll; a usbfs node (/dev/bus/usb/BBB/DDD) through libusb, its
// printer-class interface claimed while the file is open.
std::unique_ptr<IDeviceFile> MakeSystemDeviceFile(int timeoutMs = kDeviceTimeoutMs);

}  // namespace platform
