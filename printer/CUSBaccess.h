// SPDX-License-Identifier: MIT
#pragma once
// The updater's only contact with printers: discovery of the printers of one
// model, the four escape commands on the current printer, and the firmware
// image that the header and data commands send.
// Member definitions are split by concern: Discovery.cpp, CommandChannel.cpp,
// FirmwareImage.cpp, PrinterHold.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/DeviceFile.h"
#include "platform/usb/DeviceTable.h"
#include "platform/MemoryBlock.h"
#include "platform/PrinterLock.h"
#include "platform/TransferGuard.h"
#include "printer/FirmwareImageShare.h"
#include "printer/ImageDigest.h"
#include "printer/ProgressSink.h"

class CUSBaccess {
public:
    // On the system's device table and device files.
    CUSBaccess();
    // On the given table and device file (tests use fakes), and the given
    // printer lock or, when null, the machine's; all must outlive the object.
    CUSBaccess(platform::IDeviceTable& table, platform::IDeviceFile& device,
               platform::IPrinterLock* lock = nullptr);
    virtual ~CUSBaccess();
    CUSBaccess(const CUSBaccess&) = delete;
    CUSBaccess& operator=(const CUSBaccess&) = delete;

    // Discovery
    std::int32_t FindPrinters(const std::string& matchText, const std::string& driverName);
    std::int32_t GetPrinterCount() const;
    void NextPrinter();
    std::string GetSerialNumber() const;
    // The current printer's device node (/dev/usb/lp0, /dev/bus/usb/003/007);
    // empty when there is no current printer.
    std::string GetDeviceNode() const { return HasCurrentPrinter() ? CurrentNode() : ""; }

    // Command channel
    std::int32_t OpenPrinter();
    std::int32_t ReadStatus();
    bool IsNotReady() const;
    std::int32_t ReadIdentity();
    std::uint16_t GetPrinterVersion() const { return m_printerVersion; }
    // One line for the user, without its line end, when the last command
    // refused the current printer for a cause the user can act on: no
    // permission to open its node, its lock held by another updater or
    // unusable, its interface held by another program. It names the printer,
    // the cause and the fix; empty otherwise.
    const std::string& GetRefusalNotice() const { return m_refusalNotice; }
    std::int32_t SendFirmwareHeader();
    std::int32_t SendFirmwareData();
    std::int32_t SendFirmwareDataWithProgress(IProgressSink& progress);

    // Firmware image
    std::int32_t LoadFirmware(const std::string& path);
    std::uint16_t GetFirmwareVersion() const { return m_firmwareVersion; }
    // Firmware files come from share from now on: each is read there once for
    // every object that shares it, and the image is not copied.
    void ShareFirmwareImages(std::shared_ptr<FirmwareImageShare> share) {
        m_imageShare = std::move(share);
    }

    static std::uint8_t DecimalToBcd(std::uint8_t value);
    static std::uint8_t HexDigitValue(char digit);

    // Read-only views for tests and tools.
    const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }
    std::int32_t CurrentIndex() const { return m_current; }
    const std::array<std::uint8_t, 15>& StatusReply() const { return m_statusReply; }
    const std::array<std::uint8_t, 36>& IdentityReply() const { return m_identityReply; }
    const std::array<std::uint8_t, 128>& FirmwareHeader() const { return m_firmwareHeader; }
    std::span<const std::uint8_t> FirmwareData() const {
        return m_firmwareData ? m_firmwareData->View() : std::span<const std::uint8_t>{};
    }
    bool HasFirmwareData() const { return m_hasFirmwareData; }
    // SHA-256 of the loaded image as its file holds it, header and data (as
    // sha256sum prints it); empty when no image is loaded.
    std::string FirmwareSha256() const;

private:
    bool HasCurrentPrinter() const;
    // The current printer's device node (its name where the table has none).
    std::string CurrentNode() const;
    // The current printer as the user knows it: its node and serial number.
    std::string PrinterLabel() const;
    // The current printer's device name; only while HasCurrentPrinter().
    const std::string& CurrentName() const {
        return m_deviceNames[static_cast<std::size_t>(m_current)];
    }
    // One updater at a time per printer: the current printer's lock, taken by
    // its first command and kept to the end of its data. 0, EBUSY while another
    // updater holds it, or the errno of the lock file.
    std::int32_t HoldCurrentPrinter();
    // Ends the hold on the current printer: the lock goes, then the transfer
    // guard (which may act on a signal held during the transfer), with the
    // transfer's outcome noted for whoever ends the program. Passes result on.
    std::int32_t LeavePrinter(std::int32_t result = 0);
    // Ends a command: a failed one also leaves the printer.
    std::int32_t FinishCommand(std::int32_t result);
    // From the header command to the end of the data, the signals that end the
    // program are held: a printer must never get half of its firmware.
    void BeginTransfer();
    // Discovery steps.
    std::int32_t ScanDeviceTable();
    bool IsNewTarget(const std::string& target);
    // Whether the current printer's node still belongs to the printer of the
    // search and to the USB device the hold began with (pinned at its first
    // confirmation); target is the node.
    bool ConfirmCurrentUnit(std::string& target);
    // Which command a frame is for: the data of a transfer still goes once
    // the program is ending, nothing else starts then.
    enum class CommandKind { kNew, kTransferData };
    // Command frame: passes the printer work gate, holds and opens the current
    // printer, drops stale input and writes the command bytes. 0 with the
    // device open, or the code the command returns (device closed, printer
    // left); ECANCELED when the program is ending.
    std::int32_t BeginCommand(const std::uint8_t* command, std::size_t size,
                              CommandKind kind = CommandKind::kNew);
    // Closes the device, leaves the gate and passes result on.
    std::int32_t EndCommand(std::int32_t result);
    // One write, taken whole: 0, errno or status::kWriteFault. whileBusy,
    // when not empty, may run while the device is still busy with the write.
    std::int32_t WriteWhole(const std::uint8_t* data, std::size_t size,
                            const std::function<void()>& whileBusy = {});
    // One reply, received whole: 0, errno or status::kReadFault.
    std::int32_t ReadWhole(std::uint8_t* data, std::size_t size);
    std::int32_t SendFirmwareDataTo(IProgressSink* progress);
    std::int32_t WriteDataChunks(std::uint32_t length, IProgressSink* progress);
    bool HoldsCompleteImage() const;
    std::uint32_t HeaderDataLength() const;
    void ReleaseFirmwareData();
    static std::int32_t ReadFirmwareFile(const std::string& path, FirmwareImageShare::Image& image);

    std::unique_ptr<platform::IDeviceTable> m_ownTable;
    std::unique_ptr<platform::IDeviceFile> m_ownDevice;
    platform::IDeviceTable& m_table;
    platform::IDeviceFile& m_deviceFile;
    std::unique_ptr<platform::IPrinterLock> m_ownLock;
    platform::IPrinterLock& m_printerLock;

    std::vector<std::string> m_deviceNames;
    std::string m_matchText;
    std::string m_driverName;
    std::string m_firmwareFileName;
    bool m_deviceOpen = false;     // stands for m_device: open only inside one command
    bool m_inCommand = false;      // between a command's pass of the gate and its end
    std::int32_t m_openError = 0;  // errno of the last failed OpenPrinter
    std::string m_refusalNotice;   // see GetRefusalNotice
    std::int32_t m_current = 0;
    std::array<std::uint8_t, 36> m_identityReply{};
    std::array<std::uint8_t, 15> m_statusReply{};
    std::uint16_t m_printerVersion = 0;
    std::uint16_t m_firmwareVersion = 0;
    std::array<std::uint8_t, 128> m_firmwareHeader{};
    std::shared_ptr<const platform::MemoryBlock> m_firmwareData;
    std::shared_ptr<FirmwareImageShare> m_imageShare;
    bool m_hasFirmwareData = false;
    // The image's SHA-256, taken beside the commands and the transfer.
    std::shared_ptr<const ImageDigest> m_imageDigest;
    // The USB device the current hold began with; empty outside a hold.
    std::string m_pinnedUnit;
    // Lives from the header command to the end of the data command.
    std::optional<platform::TransferGuard> m_transferGuard;
    // The header command of the transfer under the guard went out.
    bool m_headerWentOut = false;
};
