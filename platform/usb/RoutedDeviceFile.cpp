// SPDX-License-Identifier: MIT
// The system's device file: each open goes the route of its target, a usbfs
// node through libusb, any other node (usblp's) as a plain device file.

#include <cerrno>

#include "platform/usb/DeviceRoutes.h"

namespace platform {
namespace {

class RoutedDeviceFile final : public IDeviceFile {
public:
    explicit RoutedDeviceFile(int timeoutMs) : m_timeoutMs(timeoutMs) {}

    std::int32_t Open(const std::string& target) override {
        Close();
        std::unique_ptr<IDeviceFile>& file = IsUsbfsNode(target) ? m_usbfsFile : m_nodeFile;
        // Each route's file is made when first needed and kept, so libusb
        // starts only for a printer on its route, and once.
        if (!file) {
            file = IsUsbfsNode(target) ? MakeLibusbDeviceFile(m_timeoutMs)
                                       : MakeNodeDeviceFile(m_timeoutMs);
        }
        m_current = file.get();
        m_lastOpened = m_current;
        return m_current->Open(target);
    }

    std::string OpenProblem() const override {
        return m_lastOpened != nullptr ? m_lastOpened->OpenProblem() : std::string();
    }

    std::int32_t Write(const std::uint8_t* data, std::size_t size, std::size_t& written) override {
        if (m_current == nullptr) {
            written = 0;
            return EBADF;
        }
        return m_current->Write(data, size, written);
    }

    std::int32_t WriteUsingWait(const std::uint8_t* data, std::size_t size, std::size_t& written,
                                const std::function<void()>& whileBusy) override {
        if (m_current == nullptr) return Write(data, size, written);
        return m_current->WriteUsingWait(data, size, written, whileBusy);
    }

    std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) override {
        if (m_current == nullptr) {
            received = 0;
            return EBADF;
        }
        return m_current->Read(data, size, received);
    }

    void DiscardInput() override {
        if (m_current != nullptr) m_current->DiscardInput();
    }

    void Close() override {
        if (m_current != nullptr) m_current->Close();
        m_current = nullptr;
    }

private:
    int m_timeoutMs;
    std::unique_ptr<IDeviceFile> m_nodeFile;
    std::unique_ptr<IDeviceFile> m_usbfsFile;
    IDeviceFile* m_current = nullptr;
    IDeviceFile* m_lastOpened = nullptr;  // asked for the last Open's problem
};

}  // namespace

std::unique_ptr<IDeviceFile> MakeSystemDeviceFile(int timeoutMs) {
    return std::make_unique<RoutedDeviceFile>(timeoutMs);
}

}  // namespace platform
