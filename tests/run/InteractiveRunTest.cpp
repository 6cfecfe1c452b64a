// SPDX-License-Identifier: MIT
// The interactive run's logic on fake printers, with a display that records
// what the run asks of it: the order of the end of run, the restart time read
// when the wait starts, packages without conditions, and the modes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "printer/CUSBaccess.h"
#include "run/InteractiveRun.h"
#include "run/RunDisplay.h"
#include "tests/config/ConfigFixture.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

// Every call as one line of text, in order.
class RecordingDisplay final : public IRunDisplay {
public:
    std::vector<std::string> calls;
    std::function<void()> onLicence;  // runs while the licence dialog would be up

    void SetProgressRange(std::int32_t lower, std::int32_t upper) override {
        Add("range " + std::to_string(lower) + ".." + std::to_string(upper));
    }
    void SetProgressPosition(std::int32_t) override {}
    void HideProgress() override { Add("hide progress"); }
    void EnableExit() override { Add("enable exit"); }
    void SetStatusText(const std::string& text) override { Add("text " + text); }
    void SetCaption(const std::string& caption) override { Add("caption " + caption); }
    void HideButtons() override { Add("hide buttons"); }
    void ClearStatus() override { Add("clear"); }
    void ShowProgressDisplay() override { Add("progress display"); }
    void ShowWarningIcon() override { Add("warning icon"); }
    void ShowErrorIcon() override { Add("error icon"); }
    void ShowStatusText(StatusLayout layout, const std::string& text) override {
        Add(std::string(layout == StatusLayout::BesideIcon ? "beside " : "below ") + text);
    }
    void ShowErrorStatus(StatusLayout, const std::string& text) override {
        Add("error status " + text);
    }
    void SetUpdatedCount(std::int32_t count) override { Add("updated " + std::to_string(count)); }
    IProgressSink& TransferProgress() override { return m_progress; }
    bool AcceptLicence(bool, const std::string&, const std::string&) override {
        Add("licence");
        if (onLicence) onLicence();
        return true;
    }
    std::optional<std::string> ChooseFirmwareFile(bool, std::int32_t) override {
        Add("file choice");
        return std::nullopt;
    }
    void SetDetailText(const std::string&) override { Add("detail text"); }
    void ShowFinalButtons() override { Add("final buttons"); }
    void DisableExit() override { Add("disable exit"); }
    void StartWaitCountdown(std::int32_t seconds) override {
        Add("wait " + std::to_string(seconds));
    }

    // The calls from the first one that starts with `prefix` on.
    std::vector<std::string> From(const std::string& prefix) const {
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            if (it->rfind(prefix, 0) == 0) return {it, calls.end()};
        }
        return {};
    }

private:
    void Add(std::string call) { calls.push_back(std::move(call)); }
    fake::ProgressRecorder m_progress;
};

constexpr const char* kMessages =
    "[ERRSCRIPT]\nERR8_EN=Not for this printer.\nERR9_EN=Writing %s\nERR11_EN=Now %s\n"
    "ERR12_EN=Done.\nERR14_EN=%s found\nERR15_EN=None updated.\nERR18_EN=Press Exit.\n"
    "ERR21_EN=Restarting.\n";

class InteractiveRunTest : public ConfigFixture {
protected:
    InteractiveRunTest() { packagetest::SetEnvironment("LC_ALL", "C"); }

    void AddPrinters(std::size_t count) { fake::AddReadyPrinters(m_table, m_devices, count); }

    // A package whose one condition takes printers at 1.00 to 1.99.
    void WritePackage(const std::string& configLines, const std::string& conditionNum = "1") {
        WriteIni(LoadableIni(configLines + "CONDITION_NUM=" + conditionNum + "\n",
                             std::string("[PX-1]\nVID=0x1A2B\nPID=0x3C4D\nDRIVER_NAME=usblp\n"
                                         "VERSIONCHECK=1\n[CONDITION1]\nLOWERVERSION=0x0100\n"
                                         "UPPERVERSION=0x0199\nFILE_NUM=1\nRFM=fw.bin\n") +
                                 kMessages));
        const auto image = fake::BuildFirmware({"!PGM", 0, 2, 0, 64});
        m_scratch.Write("fw.bin", std::string(image.begin(), image.end()));
    }

    void Run() {
        CUSBaccess access(m_table, m_devices);
        RunInteractiveUpdate(m_display, access);
    }

    fake::DeviceTable m_table;
    fake::DeviceFile m_devices;
    RecordingDisplay m_display;
};

TEST_F(InteractiveRunTest, EndOfRunShowsTheButtonsThenHoldsExitAndStartsTheWaitLast) {
    WritePackage("MULTIPLE=0\nRFM_TIME=3\n");
    AddPrinters(1);
    Run();
    EXPECT_EQ(m_display.From("detail text"),
              (std::vector<std::string>{"detail text", "final buttons", "disable exit", "wait 3"}));
}

TEST_F(InteractiveRunTest, RestartTimeIsReadWhenTheWaitStarts) {
    WritePackage("MULTIPLE=0\nEULA=1\nRFM_TIME=3\n");
    AddPrinters(1);
    // Changed after the run loaded the package, before the printer is updated.
    m_display.onLicence = [this] { WritePackage("MULTIPLE=0\nEULA=1\nRFM_TIME=7\n"); };
    Run();
    EXPECT_EQ(m_display.calls.back(), "wait 7");
}

TEST_F(InteractiveRunTest, WithoutConditionsPrintersAreOnlyQueried) {
    struct Case {
        const char* multiple;
        std::size_t printers;
        std::vector<std::string> end;  // the calls after the last printer's queries
    };
    const Case cases[] = {
        // One printer: the version fits no condition.
        {"0",
         1,
         {"warning icon", "beside Not for this printer.\nPress Exit.", "detail text",
          "final buttons"}},
        // Several: nothing is said of each printer, and nothing was updated.
        {"1",
         2,
         {"error icon", "beside None updated.\nPress Exit.", "detail text", "final buttons"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiple);
        m_display.calls.clear();
        m_table = fake::DeviceTable();
        m_devices = fake::DeviceFile();
        WritePackage(std::string("MULTIPLE=") + c.multiple + "\nRFM_TIME=3\n", "-1");
        AddPrinters(c.printers);
        Run();
        const auto end = m_display.From(c.end.front());
        EXPECT_EQ(end, c.end);
        for (std::size_t i = 0; i < c.printers; ++i) {
            // Status and identity commands only.
            EXPECT_EQ(m_devices.NodeAt("/dev/usb/lp" + std::to_string(i)).writes.size(), 2u);
        }
    }
}

TEST_F(InteractiveRunTest, AnyMultipleOtherThanZeroUpdatesEveryPrinter) {
    for (const char* multiple : {"1", "2", "-1"}) {
        SCOPED_TRACE(multiple);
        m_display.calls.clear();
        m_table = fake::DeviceTable();
        m_devices = fake::DeviceFile();
        WritePackage(std::string("MULTIPLE=") + multiple + "\nRFM_TIME=0\n");
        AddPrinters(2);
        Run();
        // Both updated: the waiting display with the information icon, then the end of run.
        EXPECT_EQ(m_display.From("updated 2"),
                  (std::vector<std::string>{
                      "updated 2", "progress display", "below PX-1 Serial No.[SN1]\nRestarting.",
                      "detail text", "final buttons", "disable exit", "wait 0"}));
    }
}

}  // namespace
