// SPDX-License-Identifier: MIT
// The printer's device file through the USB printer interface's path,
// opened for overlapped I/O so every read and write waits at most the
// printer's time-out in total; an operation still pending then is cancelled,
// and what it moved counts.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/usb/DeviceFile.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// usbprint may complete a read with no bytes; the next try waits this long.
constexpr DWORD kEmptyReadPauseMs = 10;
constexpr std::size_t kDiscardChunk = 4096;
constexpr std::size_t kMaxDiscardBytes = 64 * 1024;

DWORD RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

class OverlappedDeviceFile final : public IDeviceFile {
public:
    explicit OverlappedDeviceFile(int timeoutMs) : m_timeoutMs(timeoutMs) {}
    ~OverlappedDeviceFile() override { Close(); }

    std::int32_t Open(const std::string& target) override {
        Close();
        m_openProblem.clear();
        m_file = CreateFileW(win32::Widen(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_BUSY) {
                m_openProblem =
                    "another program has the printer open (a print job, or another "
                    "tool talking to the printer): wait until it has ended, or stop "
                    "it, then run the update again";
            }
            return win32::ErrnoOf(error);
        }
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_event == nullptr) {
            const std::int32_t error = win32::LastErrno();
            Close();
            return error;
        }
        return 0;
    }

    std::string OpenProblem() const override { return m_openProblem; }

    std::int32_t Write(const std::uint8_t* data, std::size_t size, std::size_t& written) override {
        written = 0;
        if (m_file == INVALID_HANDLE_VALUE) return EBADF;
        const auto deadline = Deadline();
        while (written < size) {
            DWORD moved = 0;
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
            bool timedOut = false;
            const std::int32_t error = Transfer(false, const_cast<std::uint8_t*>(data) + written,
                                                piece, deadline, moved, timedOut);
            written += moved;
            if (error != 0) return error;
            if (timedOut) return 0;  // the short count tells the caller
        }
        return 0;
    }

    std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) override {
        received = 0;
        if (m_file == INVALID_HANDLE_VALUE) return EBADF;
        const auto deadline = Deadline();
        while (received < size) {
            DWORD moved = 0;
            bool timedOut = false;
            const std::int32_t error =
                Transfer(true, data + received, static_cast<DWORD>(size - received), deadline,
                         moved, timedOut);
            received += moved;
            if (error != 0) return error;
            if (timedOut) return 0;  // the short count tells the caller
            if (moved == 0) Sleep(std::min(kEmptyReadPauseMs, RemainingMs(deadline)));
        }
        return 0;
    }

    // Reads what has arrived, cancelling a read that would wait; bounded, so
    // a device that never stops sending cannot hold the command back.
    void DiscardInput() override {
        if (m_file == INVALID_HANDLE_VALUE) return;
        std::uint8_t buffer[kDiscardChunk];
        for (std::size_t dropped = 0; dropped < kMaxDiscardBytes;) {
            DWORD moved = 0;
            bool timedOut = false;
            if (Transfer(true, buffer, sizeof buffer, Clock::now(), moved, timedOut) != 0 ||
                moved == 0) {
                return;
            }
            dropped += moved;
        }
    }

    void Close() override {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        if (m_event != nullptr) CloseHandle(m_event);
        m_file = INVALID_HANDLE_VALUE;
        m_event = nullptr;
    }

private:
    Clock::time_point Deadline() const {
        return Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    }

    // One overlapped read or write, waited on until the deadline; one still
    // pending then is cancelled (timedOut) with what it moved in moved.
    std::int32_t Transfer(bool reading, std::uint8_t* data, DWORD size, Clock::time_point deadline,
                          DWORD& moved, bool& timedOut) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_event;
        ResetEvent(m_event);
        const BOOL done = reading ? ReadFile(m_file, data, size, nullptr, &overlapped)
                                  : WriteFile(m_file, data, size, nullptr, &overlapped);
        if (done == 0 && GetLastError() != ERROR_IO_PENDING) return win32::LastErrno();
        if (WaitForSingleObject(m_event, RemainingMs(deadline)) != WAIT_OBJECT_0) {
            CancelIoEx(m_file, &overlapped);
            timedOut = true;
        }
        if (GetOverlappedResult(m_file, &overlapped, &moved, TRUE) != 0) return 0;
        const DWORD error = GetLastError();
        return error == ERROR_OPERATION_ABORTED && timedOut ? 0 : win32::ErrnoOf(error);
    }

    int m_timeoutMs;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_event = nullptr;
    std::string m_openProblem;
};

}  // namespace

std::unique_ptr<IDeviceFile> MakeSystemDeviceFile(int timeoutMs) {
    return std::make_unique<OverlappedDeviceFile>(timeoutMs);
}

}  // namespace platform
