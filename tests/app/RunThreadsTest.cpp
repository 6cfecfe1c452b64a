// SPDX-License-Identifier: MIT
// Both window runs on their own threads against fake printers, driving the
// real main window and its dialogs while the GUI thread serves events. Built
// also under ThreadSanitizer: the runs' hand-overs to the window (display
// calls, progress, modal dialogs, the wait thread, the results) must all be
// ordered.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/CUSBRefirmDlg.h"
#include "app/HiddenRun.h"
#include "app/WindowRunDisplay.h"
#include "dialogs/CFileSelect.h"
#include "printer/CUSBaccess.h"
#include "res/DialogTemplate.h"
#include "run/InteractiveRun.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

class RunThreads : public testing::Test {
protected:
    // A package with one condition for printers at 1.00 to 1.99, whose
    // FILE_NUM and RFM are given, and two firmware files.
    void WritePackage(const std::string& guiLevel, const std::string& fileNum,
                      const std::string& rfm) {
        m_package.emplace(windowtest::MakeIni(
            "GUILEVEL=" + guiLevel +
                "\r\nCONDITION_NUM=1\r\nRFM_TIME=0\r\n[PX-T1]\r\nVID=0x1A2B\r\nPID=0x3C4D\r\n"
                "DRIVER_NAME=usblp\r\nVERSIONCHECK=1\r\n[CONDITION1]\r\nFILE_NUM=" +
                fileNum + "\r\nRFM=" + rfm + "\r\nLOWERVERSION=0x0100\r\nUPPERVERSION=0x0199",
            "ERR22_EN=Done.\r\n"));
        for (const char* name : {"a.bin", "b.bin"}) {
            const auto image = fake::BuildFirmware({"!PGM", 0, 2, 0, 64 * 1024});
            std::ofstream(name, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()),
                       static_cast<std::streamsize>(image.size()));
        }
        fake::AddReadyPrinters(m_table, m_devices, 1);
    }

    bool DataSent() { return m_devices.NodeAt("/dev/usb/lp0").writes.size() > 4; }

    windowtest::LocaleGuard m_locale{"C"};
    std::optional<windowtest::PackageDir> m_package;
    fake::DeviceTable m_table;
    fake::DeviceFile m_devices;
};

TEST_F(RunThreads, InteractiveRunUpdatesAndTheWaitEnablesExit) {
    WritePackage("0", "1", "a.bin");
    CUSBRefirmDlg dialog;
    CUSBaccess access(m_table, m_devices);
    dialog.show();
    const auto display = WindowRunDisplay::Create(dialog);
    std::atomic<bool> finished{false};
    dialog.StartThread([&] {
        RunInteractiveUpdate(*display, access);
        finished = true;
    });
    QWidget* exitButton = dialog.Control(res::kIdOk);
    windowtest::ProcessEventsUntil([&] { return finished && exitButton->isEnabled(); });

    EXPECT_TRUE(DataSent());
    EXPECT_EQ(dialog.CurrentStatusIcon(), CUSBRefirmDlg::StatusIcon::Information);
    EXPECT_EQ(dialog.m_updatedCount, 1);
    EXPECT_NE(dialog.m_detailText.find("Current Version:Ver. 1.50\r\n"), std::string::npos);
}

TEST_F(RunThreads, HiddenRunAsksForTheFileAndShowsTheClosingMessage) {
    WritePackage("-1", "2", "b.bin,a.bin");
    CUSBRefirmDlg dialog;
    CUSBaccess access(m_table, m_devices);
    // The preselected (first sorted) file, then OK in the confirmation.
    dialogtest::WhenModal<CFileSelect>([](CFileSelect& choice) {
        dialogtest::WhenModal<QMessageBox>(
            [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
        dialogtest::ControlOf<QPushButton>(choice, res::kIdOk)->click();
    });
    std::atomic<std::int32_t> result{-1};
    dialog.StartThread([&] { result = RunHiddenUpdate(&dialog, access); });
    windowtest::ProcessEventsUntil([&] { return result != -1 && dialog.isVisible(); });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_TRUE(DataSent());
    EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdStatusText)), "Done.");
}

}  // namespace
