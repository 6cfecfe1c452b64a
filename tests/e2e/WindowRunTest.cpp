// SPDX-License-Identifier: MIT
// The main window's two runs end to end in this process: the real window and
// its run threads, CUSBaccess on the system's device table against emulated
// printers, a package folder as the working directory, and the licence and
// file choice dialogs answered as a user would. Checked: the window's texts,
// icon and buttons, the report, the run result, and what each printer received.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/HiddenRun.h"
#include "app/window/RunStarters.h"
#include "app/window/WindowRunDisplay.h"
#include "config/CConfig.h"
#include "config/Codes.h"
#include "dialogs/CEula.h"
#include "dialogs/CFileSelect.h"
#include "platform/usb/DeviceFile.h"
#include "platform/usb/DeviceTable.h"
#include "printer/CUSBaccess.h"
#include "res/DialogTemplate.h"
#include "run/InteractiveRun.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/e2e/FaultMatrix.h"
#include "tests/e2e/JournalCollector.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;
using emulator::FaultKind;
using emulator::FaultSpec;
using emulator::PrinterSpec;
using windowtest::TextOf;
using Icon = CUSBRefirmDlg::StatusIcon;

// A printer that does not answer fails its command after this long, not the
// printer's full time-out.
constexpr int kTestDeviceTimeoutMs = 2000;
// Ends a wait for the window that never came to its end; never reached when
// the runs work.
constexpr int kHangGuardMs = 120000;
constexpr int kHangExit = 99;
constexpr std::size_t kFirmwareLength = 64 * 1024;

// Message N reads "MN" (Japanese "JN"); the formatted ones carry their argument.
std::string MessageSection() {
    std::string text = "[ERRSCRIPT]\r\n";
    for (int n = 1; n <= 22; ++n) {
        const bool format = n == msg::kTransferring || n == msg::kUpdated ||
                            n == msg::kPrinterCount || n == msg::kConfirmFile;
        const std::string argument = format ? " %s" : "";
        text += "ERR" + std::to_string(n) + "_EN=M" + std::to_string(n) + argument + "\r\n";
        text += "ERR" + std::to_string(n) + "_JP=J" + std::to_string(n) + argument + "\r\n";
    }
    return text;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The report lines of one printer: its serial line and what follows it.
std::vector<std::string> PrinterLines(const std::string& serial,
                                      const std::vector<std::string>& following) {
    std::vector<std::string> lines{"Serial No.[" + serial + "]:"};
    lines.insert(lines.end(), following.begin(), following.end());
    return lines;
}

// The version line of a printer at 1.50 (or the given version text) and the line after it.
std::vector<std::string> AfterVersion(const std::string& line, const char* version = "Ver. 1.50") {
    return {std::string("Current Version:") + version, line};
}

const std::vector<std::string> kUpdated = AfterVersion("M11 Ver. 2.00 M12");
const std::string kClosingText = "M12\nM18";
const std::vector<std::string> kQueried{"status", "identity"};
const std::vector<std::string> kSent{"status", "identity", "header", "data"};

// Refirm.ini settings of a run: its GUILEVEL, MULTIPLE and RFM_TIME.
IniOptions RunOptions(const char* guiLevel, const char* multiple = "0",
                      const char* waitSeconds = "0") {
    IniOptions options;
    options.guiLevel = guiLevel;
    options.multiple = multiple;
    options.rfmTime = waitSeconds;
    return options;
}

PrinterSpec Faulty(const std::string& serial, const FaultSpec& fault) {
    PrinterSpec spec = ModelPrinter(0x0150, serial);
    spec.faults = {fault};
    return spec;
}

// Serves the window until `done` says so; false when that never came.
bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    windowtest::ProcessEventsUntil(
        [&] { return done() || std::chrono::steady_clock::now() > deadline; });
    return done();
}

// Runs the application's event loop until a quit request ends it, which gives
// 0; a loop that nothing ends is stopped with kHangExit.
int ExecUntilQuit() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kHangExit); });
    guard.start(kHangGuardMs);
    return QCoreApplication::exec();
}

enum class Choice { Cancel, Confirm };

// Answers the coming firmware file choices in order.
void AnswerFileChoices(const std::vector<Choice>& answers, std::size_t next,
                       const std::function<void()>& onEach) {
    if (next >= answers.size()) return;
    WhenModal<CFileSelect>([answers, next, onEach](CFileSelect& shown) {
        onEach();
        AnswerFileChoices(answers, next + 1, onEach);
        if (answers[next] == Choice::Cancel) {
            ControlOf<QPushButton>(shown, res::kIdCancel)->click();
            return;
        }
        WhenModal<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
        ControlOf<QPushButton>(shown, res::kIdOk)->click();
    });
}

void AnswerLicence(bool accept) {
    WhenModal<CEula>([accept](CEula& shown) {
        ControlOf<QRadioButton>(shown, accept ? res::kIdAccept : res::kIdDecline)->click();
        ControlOf<QPushButton>(shown, res::kIdOk)->click();
    });
}

// Tells whether a widget was ever shown.
class ShowWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) m_shown = true;
        return QObject::eventFilter(watched, event);
    }
    bool m_shown = false;
};

class WindowRun : public UpdaterRun {
protected:
    // Every dialog the test meant to answer came up; an answer left waiting
    // would otherwise act in a later test.
    void TearDown() override {
        // Answers given stop their poll and wait for deletion; only a poll
        // still running waits for a dialog.
        const auto polls = qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(std::none_of(polls.begin(), polls.end(), [](QTimer* poll) {
            return poll->isActive();
        })) << "a dialog to be answered never came up";
        qDeleteAll(polls);
        UpdaterRun::TearDown();
    }

    // Refirm.ini with the numbered messages, the licence texts and fw.bin
    // (version 2.00) in the package folder.
    Package::Firmware WritePackage(const IniOptions& options, bool eula = false) {
        std::string ini = BuildIni(options);
        if (eula) ini.insert(ini.find("\r\n") + 2, "EULA=1\r\n");
        m_package.WriteFile("Refirm.ini", ini + MessageSection());
        m_package.WriteFile("eula_en.txt", "Terms\r\n");
        m_package.WriteFile("eula_jp.txt", "Terms\r\n");
        return m_package.AddFirmware("fw.bin", 2, 0, kFirmwareLength);
    }

    // The main window with the run threads of the program, each on a
    // CUSBaccess whose printers time out sooner, telling when the run's
    // thread has ended.
    CUSBRefirmDlg& MakeWindow() {
        m_dialog = std::make_unique<CUSBRefirmDlg>();
        m_dialog->SetRunStarter([this](CUSBRefirmDlg& window, std::int32_t guiLevel) {
            window.StartThread([this, &window, guiLevel] {
                const auto table = platform::MakeSystemDeviceTable();
                const auto device = platform::MakeSystemDeviceFile(kTestDeviceTimeoutMs);
                CUSBaccess access(*table, *device);
                if (guiLevel == CConfig::kGuiLevelNoWindow) {
                    RunHiddenUpdate(&window, access, m_journal);
                } else {
                    RunInteractiveUpdate(*WindowRunDisplay::Create(window), access, m_journal);
                }
                m_runEnded = true;
            });
        });
        return *m_dialog;
    }

    // Starts the interactive run and serves the window until its thread has
    // ended; a wait it started may still be counting.
    [[nodiscard]] bool RunInteractive() {
        MakeWindow().Create();
        const bool ended = ServeUntil([this] { return m_runEnded.load(); });
        m_records = m_testbed->Records();
        return ended;
    }

    [[nodiscard]] bool WaitForClosingText() {
        return ServeUntil([this] { return StatusText() == kClosingText; });
    }

    // Starts the hidden run and serves the application's event loop until a
    // quit request ends it; a closing message is read and closed with its OK
    // button. Returns how the loop ended: 0 for a quit request.
    int RunHidden() {
        CUSBRefirmDlg& window = MakeWindow();
        window.installEventFilter(&m_showWatch);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this, &window, &closer] {
            if (!m_runEnded || !window.isVisible()) return;
            closer.stop();
            ExpectClosingMessage();
            qobject_cast<QPushButton*>(window.Control(res::kIdOk))->click();
        });
        closer.start(5);
        window.Create();
        const int loopResult = ExecUntilQuit();
        m_records = m_testbed->Records();
        return loopResult;
    }

    // The window turned into the closing message, pictured before OK is pressed.
    void ExpectClosingMessage() {
        m_closingText = StatusText();
        CUSBRefirmDlg& window = *m_dialog;
        EXPECT_EQ(window.frameGeometry().size(), QSize(200, 125));
        EXPECT_EQ(window.Control(res::kIdStatusText)->geometry(), QRect(20, 10, 160, 50));
        EXPECT_EQ(window.Control(res::kIdOk)->geometry(), QRect(60, 60, 70, 25));
        EXPECT_EQ(TextOf(window.Control(res::kIdOk)), "OK");
        EXPECT_TRUE(window.Control(res::kIdOk)->isVisible());
        for (int id : {res::kIdStatusIcon, res::kIdDetail, res::kIdProgress}) {
            EXPECT_TRUE(window.Control(id)->isHidden()) << "control " << id;
        }
    }

    std::string StatusText() const { return TextOf(m_dialog->Control(res::kIdStatusText)); }
    Icon StatusIcon() const { return m_dialog->CurrentStatusIcon(); }
    bool ProgressShown() const { return m_dialog->Control(res::kIdProgress)->isVisible(); }

    // Exit and Detail shown with the given captions; Detail usable, Exit as given.
    void ExpectButtons(bool exitEnabled, const char* exitCaption = "Exit",
                       const char* detailCaption = "Detail") const {
        const QWidget* exitButton = m_dialog->Control(res::kIdOk);
        const QWidget* detailButton = m_dialog->Control(res::kIdDetail);
        EXPECT_TRUE(exitButton->isVisible());
        EXPECT_EQ(exitButton->isEnabled(), exitEnabled);
        EXPECT_TRUE(detailButton->isVisible());
        EXPECT_TRUE(detailButton->isEnabled());
        EXPECT_EQ(TextOf(exitButton), exitCaption);
        EXPECT_EQ(TextOf(detailButton), detailCaption);
    }

    // Adds printers so that the run handles them in the order given. The
    // system lists printers in an order of its own: a listing of probe
    // printers learns it, and a fresh testbed with the same device paths
    // gets the printers in that order.
    void AddInHandlingOrder(const std::vector<PrinterSpec>& printers) {
        for (std::size_t i = 0; i < printers.size(); ++i) {
            AddPrinter(ModelPrinter(0x0150, "PROBE" + std::to_string(i)));
        }
        std::vector<std::string> names;
        ASSERT_EQ(platform::MakeSystemDeviceTable()->ListNames(names), status::kSuccess);
        ASSERT_EQ(names.size(), printers.size());
        ResetTestbed();
        for (std::size_t i = 0; i < printers.size(); ++i) {
            const std::string probe = "#PROBE" + std::to_string(i) + "#";
            const auto listed = std::find_if(names.begin(), names.end(), [&](const auto& name) {
                return name.find(probe) != std::string::npos;
            });
            AddPrinter(printers.at(static_cast<std::size_t>(listed - names.begin())));
        }
    }

    // The serials of the printers in the order the run handled them.
    std::vector<std::string> HandledSerials() const {
        std::vector<std::string> serials;
        for (std::size_t index : HandlingOrder()) serials.push_back(Record(index).serial.value());
        return serials;
    }

    windowtest::LocaleGuard m_locale{"C"};
    packagetest::WorkingDirGuard m_workingDir{m_package.Dir()};
    ShowWatch m_showWatch;
    std::atomic<bool> m_runEnded{false};
    std::string m_closingText;
    // Where the runs record what they did; nothing is recorded without it.
    platform::IUpdateJournal* m_journal = nullptr;
    // Last: the window joins its threads before the printers go away.
    std::unique_ptr<CUSBRefirmDlg> m_dialog;
};

// --- Interactive run: every failure, in both modes -----------------------

struct Arrangement {
    IniOptions options;
    bool eula = false;
    std::vector<PrinterSpec> printers{ModelPrinter(0x0150, "SN1")};
    std::vector<Choice> choices;
};

struct FailureCase {
    const char* name;
    std::function<void(Arrangement&)> arrange;  // from one printer SN1 at 1.50 and fw.bin
    std::vector<std::string> report;
    std::string singleText;  // single-printer mode's status text, after the layout's "\n\n"
    Icon singleIcon;
    // A failure of the printer: several-printer mode only reports it, then
    // tells that no printer was updated.
    bool printerFailure;
    std::vector<std::string> commands;  // what the (one) printer received
    bool barStays = false;              // several-printer mode leaves the transfer's bar
};

// The report of a run that found the one printer SN1.
std::vector<std::string> PrinterReport(const std::vector<std::string>& following) {
    std::vector<std::string> report{"[TEST-MODEL]", "M14 1"};
    for (const std::string& line : PrinterLines("SN1", following)) report.push_back(line);
    return report;
}

const FailureCase kFailureCases[] = {
    {"LicenceRefused",
     [](Arrangement& a) { a.eula = true; },
     {"M13"},
     "M13",
     Icon::Error,
     false,
     {}},
    {"SearchFailsWithoutConditions",
     [](Arrangement& a) { a.options.conditionNum = "0"; },
     {"[TEST-MODEL]", "M1"},
     "M1",
     Icon::Error,
     false,
     {}},
    {"NoPrinterOfTheModel",
     [](Arrangement& a) { a.printers[0].productId = 0x9999; },
     {"[TEST-MODEL]", "M14 0", "M2"},
     "M2",
     Icon::Error,
     false,
     {}},
    {"StatusNotAnswered",
     [](Arrangement& a) { a.printers = {Faulty("SN1", Fault(FaultKind::kNoReply, 0))}; },
     PrinterReport({"M4"}),
     "M4",
     Icon::Error,
     true,
     {"status"}},
    {"NotReady",
     [](Arrangement& a) { a.printers[0].notReady = true; },
     PrinterReport({"M5"}),
     "M5",
     Icon::Error,
     true,
     {"status"}},
    {"IdentityNotAnswered",
     [](Arrangement& a) { a.printers = {Faulty("SN1", Fault(FaultKind::kNoReply, 1))}; },
     PrinterReport({"M6"}), "M6", Icon::Error, true, kQueried},
    {"VersionOutsideEveryCondition", [](Arrangement& a) { a.printers[0].version = 0x0250; },
     PrinterReport(AfterVersion("M8", "Ver. 2.50")), "M8\nM18", Icon::Warning, true, kQueried},
    {"FileChoiceCancelled",
     [](Arrangement& a) {
         a.options.conditions[0].fileNum = "2";
         a.options.conditions[0].rfm = "fw.bin,zz.bin";
         a.choices = {Choice::Cancel};
     },
     PrinterReport(AfterVersion("M13")), "M13", Icon::Error, true, kQueried},
    {"FirmwareFileMissing", [](Arrangement& a) { a.options.conditions[0].rfm = "missing.bin"; },
     PrinterReport(AfterVersion("M1")), "M1", Icon::Error, true, kQueried},
    {"HeaderWriteFails",
     [](Arrangement& a) { a.printers = {Faulty("SN1", Fault(FaultKind::kWriteError, 2))}; },
     PrinterReport(AfterVersion("M8")), "M8", Icon::Error, true, kQueried},
    {"DataWriteFails",
     [](Arrangement& a) {
         a.printers = {Faulty("SN1", Fault(FaultKind::kWriteError, 8192, true))};
     },
     PrinterReport(AfterVersion("M10")), "M10", Icon::Error, true, kSent, true},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class InteractiveFailure : public WindowRun,
                           public ::testing::WithParamInterface<std::tuple<FailureCase, bool>> {};

TEST_P(InteractiveFailure, ShowsReportsAndSendsNothingMore) {
    const auto& [c, several] = GetParam();
    Arrangement arrangement;
    arrangement.options = RunOptions("0", several ? "1" : "0");
    c.arrange(arrangement);
    WritePackage(arrangement.options, arrangement.eula);
    for (const PrinterSpec& printer : arrangement.printers) AddPrinter(printer);
    if (arrangement.eula) AnswerLicence(false);
    AnswerFileChoices(arrangement.choices, 0, [] {});

    ASSERT_TRUE(RunInteractive());

    const bool summed = several && c.printerFailure;
    EXPECT_EQ(StatusText(), "\n\n" + (summed ? std::string("M15\nM18") : c.singleText));
    EXPECT_EQ(StatusIcon(), summed ? Icon::Error : c.singleIcon);
    EXPECT_EQ(ProgressShown(), several && c.barStays);
    ExpectButtons(true);
    EXPECT_EQ(m_dialog->m_detailText, Lines(c.report));
    EXPECT_EQ(m_dialog->m_result, runresult::kSuccess);
    EXPECT_EQ(Record(0).commands, c.commands) << Record(0).ToJson();
}

INSTANTIATE_TEST_SUITE_P(FailureTable, InteractiveFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailureCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Several" : "Single");
                         });

// --- Interactive run: the printer fault matrix ------------------------------

static_assert(kFirmwareLength == faults::kFirmwareLength);

// The report lines after the serial line of a printer whose command failed:
// status 4, identity 6, then the version line and header 8, data 10.
std::vector<std::string> FailedStepLines(faults::Step step) {
    switch (step) {
        case faults::Step::kStatus:
            return {"M4"};
        case faults::Step::kIdentity:
            return {"M6"};
        case faults::Step::kHeader:
            return AfterVersion("M8");
        case faults::Step::kData:
            break;
    }
    return AfterVersion("M10");
}

class InteractiveFault : public WindowRun,
                         public ::testing::WithParamInterface<faults::FaultCase> {};

TEST_P(InteractiveFault, ShowsTheFailedCommandsMessageAndSendsNothingMore) {
    const faults::FaultCase& c = GetParam();
    WritePackage(RunOptions("0"));
    AddPrinter(Faulty("SN1", faults::SpecOf(c)));

    ASSERT_TRUE(RunInteractive());

    const std::vector<std::string> lines = FailedStepLines(c.step);
    EXPECT_EQ(StatusText(), "\n\n" + lines.back());
    EXPECT_EQ(StatusIcon(), Icon::Error);
    ExpectButtons(true);
    EXPECT_EQ(m_dialog->m_detailText, Lines(PrinterReport(lines)));
    EXPECT_EQ(m_dialog->m_result, runresult::kSuccess);
    faults::ExpectNothingAfterTheFault(c, Record(0));
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, InteractiveFault, ::testing::ValuesIn(faults::AllCases()),
                         [](const auto& info) { return faults::CaseName(info.param); });

TEST_F(WindowRun, SinglePrinterModeWithTwoPrintersTouchesNeither) {
    WritePackage(RunOptions("0"));
    AddPrinter(ModelPrinter(0x0150, "TWO1"));
    AddPrinter(ModelPrinter(0x0150, "TWO2"));

    ASSERT_TRUE(RunInteractive());

    EXPECT_EQ(StatusText(), "\n\nM3");
    EXPECT_EQ(StatusIcon(), Icon::Error);
    ExpectButtons(true);
    EXPECT_EQ(m_dialog->m_detailText, Lines({"[TEST-MODEL]", "M14 2", "M3"}));
    ExpectUntouched(0);
    ExpectUntouched(1);
}

TEST_F(WindowRun, JapaneseSystemKeepsTheResourceCaptionsAndTakesJapaneseMessages) {
    windowtest::LocaleGuard japanese("ja_JP.UTF-8");
    WritePackage(RunOptions("0"));

    ASSERT_TRUE(RunInteractive());

    EXPECT_EQ(StatusText(), "\n\nJ2");
    ExpectButtons(true, "終了", "詳細");
    EXPECT_EQ(m_dialog->m_detailText, Lines({"[TEST-MODEL]", "J14 0", "J2"}));
}

// --- Interactive run: updates and the wait -----------------------------------

TEST_F(WindowRun, SingleUpdateReportsFiveLinesAndExitWaitsForTheCountdown) {
    const IniOptions options = RunOptions("0", "0", "2");
    const auto firmware = WritePackage(options, true);
    AddPrinter(ModelPrinter(0x0150, "SN1"));
    AnswerLicence(true);

    ASSERT_TRUE(RunInteractive());

    // The run has ended; the two-second countdown is still on.
    EXPECT_EQ(StatusText(), "\n\n\n\nTEST-MODEL Serial No.[SN1]\nM21");
    EXPECT_EQ(StatusIcon(), Icon::Information);
    EXPECT_TRUE(ProgressShown());
    ExpectButtons(false);
    EXPECT_EQ(m_dialog->m_detailText, Lines({"[TEST-MODEL]", "M14 1", "Serial No.[SN1]:",
                                             "Current Version:Ver. 1.50", "M11 Ver. 2.00 M12"}));
    ExpectUpdatedWith(0, firmware);

    ASSERT_TRUE(WaitForClosingText());
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(StatusIcon(), Icon::Information);
    ExpectButtons(true);
}

TEST_F(WindowRun, SeveralPrintersSecondFailingInTheDataWarnsAndWaitsForTheThird) {
    const IniOptions options = RunOptions("0", "1", "2");
    const auto firmware = WritePackage(options);
    AddInHandlingOrder({ModelPrinter(0x0150, "FIRST"),
                        Faulty("SECOND", Fault(FaultKind::kWriteError, 8192, true)),
                        ModelPrinter(0x0150, "THIRD")});

    ASSERT_TRUE(RunInteractive());

    ASSERT_EQ(HandledSerials(), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
    EXPECT_EQ(StatusText(), "\n\n\n\nTEST-MODEL Serial No.[THIRD]\nM21");
    EXPECT_EQ(StatusIcon(), Icon::Warning);
    ExpectButtons(false);
    std::vector<std::string> report{"[TEST-MODEL]", "M14 3"};
    for (const auto& lines :
         {PrinterLines("FIRST", kUpdated), PrinterLines("SECOND", AfterVersion("M10")),
          PrinterLines("THIRD", kUpdated)}) {
        report.insert(report.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(m_dialog->m_detailText, Lines(report));
    const auto order = HandlingOrder();
    ExpectUpdatedWith(order[0], firmware);
    EXPECT_EQ(Record(order[1]).commands, kSent);
    EXPECT_LT(Record(order[1]).dataReceived, kFirmwareLength);
    ExpectUpdatedWith(order[2], firmware);

    ASSERT_TRUE(WaitForClosingText());
    EXPECT_EQ(StatusIcon(), Icon::Warning);
    ExpectButtons(true);
}

// The interactive run's record in the journal, read back with usbrefirm-tool
// history: each printer's serial, versions, firmware and outcome, and the run.
TEST_F(WindowRun, InteractiveRunRecordsEveryPrinterInTheJournal) {
    if (!JournalCollector::CanWriteJournalFiles()) GTEST_SKIP() << kJournalRemote << " is missing";
    JournalCollector journal;
    m_journal = &platform::SystemJournal();
    const auto firmware = WritePackage(RunOptions("0", "1", "0"));
    AddInHandlingOrder({ModelPrinter(0x0150, "REC1"),
                        Faulty("REC2", Fault(FaultKind::kWriteError, 8192, true)),
                        ModelPrinter(0x0300, "REC3")});

    ASSERT_TRUE(RunInteractive());
    ASSERT_TRUE(WaitForClosingText());

    std::vector<std::uint8_t> file = firmware.header;
    file.insert(file.end(), firmware.data.begin(), firmware.data.end());
    const nlohmann::json history = journal.History();
    struct Expected {
        const char* serial;
        const char* before;
        const char* outcome;
        const char* result;
        bool sent;
    };
    for (const Expected& e : {Expected{"REC1", "1.50", "updated", "0", true},
                              Expected{"REC2", "1.50", "data-failed", "4", true},
                              Expected{"REC3", "3.00", "version-outside", "2", false}}) {
        SCOPED_TRACE(e.serial);
        const nlohmann::json entry = PrinterEntry(history, e.serial);
        ASSERT_TRUE(entry.is_object()) << history.dump();
        EXPECT_EQ(entry.value("mode", ""), "interactive");
        EXPECT_EQ(entry.value("versionBefore", ""), e.before);
        EXPECT_EQ(entry.value("outcome", ""), e.outcome);
        EXPECT_EQ(entry.value("result", ""), e.result);
        EXPECT_EQ(entry.value("firmwareSha256", ""), e.sent ? Sha256Hex(file) : "");
        EXPECT_EQ(entry.value("firmwareVersion", ""), e.sent ? "2.00" : "");
    }
    const auto runs = EntriesOf(history, "run");
    ASSERT_EQ(runs.size(), 1u) << history.dump();
    EXPECT_EQ(runs[0].value("mode", ""), "interactive");
    EXPECT_EQ(runs[0].value("printers", ""), "3");
    EXPECT_EQ(runs[0].value("updated", ""), "1");
}

// Several-printer mode, two printers: how the run ends by what they do.
struct SeveralCase {
    const char* name;
    std::vector<PrinterSpec> printers;
    std::vector<Choice> choices;  // answers to the file choices, in the order they come
    // Each printer's report lines after its serial line, in handling order.
    std::vector<std::vector<std::string>> following;
    std::string statusText;  // after the run's thread has ended and any wait
    Icon icon;
    // What the window showed as each file choice came up.
    std::vector<std::pair<std::string, Icon>> atChoices;
};

PrinterSpec NotReady(const std::string& serial) {
    PrinterSpec spec = ModelPrinter(0x0150, serial);
    spec.notReady = true;
    return spec;
}

const SeveralCase kSeveralCases[] = {
    {"AllUpdatedShowsInformation",
     {ModelPrinter(0x0150, "A1"), ModelPrinter(0x0150, "A2")},
     {},
     {kUpdated, kUpdated},
     kClosingText,
     Icon::Information,
     {}},
    {"NoneUpdatedShowsErrorWithoutWait",
     {NotReady("N1"), NotReady("N2")},
     {},
     {{"M5"}, {"M5"}},
     "\n\nM15\nM18",
     Icon::Error,
     {}},
    {"CancelledChoiceIsShownAndTheNextPrinterFollows",
     {ModelPrinter(0x0150, "C1"), ModelPrinter(0x0150, "C2")},
     {Choice::Cancel, Choice::Confirm},
     {AfterVersion("M13"), kUpdated},
     kClosingText,
     Icon::Warning,
     {{"", Icon::None}, {"\n\nM13", Icon::Error}}},
};

void PrintTo(const SeveralCase& c, std::ostream* out) { *out << c.name; }

class SeveralOutcome : public WindowRun, public ::testing::WithParamInterface<SeveralCase> {};

TEST_P(SeveralOutcome, EndsByWhatThePrintersDid) {
    const SeveralCase& c = GetParam();
    IniOptions options = RunOptions("0", "1");
    if (!c.choices.empty()) {
        options.conditions[0].fileNum = "2";
        options.conditions[0].rfm = "fw.bin,zz.bin";
    }
    const auto firmware = WritePackage(options);
    for (const PrinterSpec& printer : c.printers) AddPrinter(printer);
    std::vector<std::pair<std::string, Icon>> atChoices;
    AnswerFileChoices(c.choices, 0, [&] { atChoices.emplace_back(StatusText(), StatusIcon()); });

    ASSERT_TRUE(RunInteractive());
    if (c.statusText == kClosingText) {
        ASSERT_TRUE(WaitForClosingText());
    }

    EXPECT_EQ(StatusText(), c.statusText);
    EXPECT_EQ(StatusIcon(), c.icon);
    EXPECT_FALSE(ProgressShown());
    ExpectButtons(true);
    EXPECT_EQ(atChoices, c.atChoices);
    const std::vector<std::size_t> order = HandlingOrder();
    ASSERT_EQ(order.size(), c.following.size());
    std::vector<std::string> report{"[TEST-MODEL]", "M14 2"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto lines = PrinterLines(Record(order[i]).serial.value(), c.following[i]);
        report.insert(report.end(), lines.begin(), lines.end());
        if (c.following[i] == kUpdated) ExpectUpdatedWith(order[i], firmware);
    }
    EXPECT_EQ(m_dialog->m_detailText, Lines(report));
}

INSTANTIATE_TEST_SUITE_P(SeveralTable, SeveralOutcome, ::testing::ValuesIn(kSeveralCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Hidden-window run -------------------------------------------------------

struct HiddenCase {
    const char* name;
    const char* multiple;
    std::vector<Condition> conditions;
    std::size_t printers;  // of version 1.50
    std::vector<Choice> choices;
    std::string closingText;  // empty: no window, the run quits by itself
    std::int32_t result;
    std::size_t updatedPrinters;
};

const Condition kOneFile{"0x0100", "0x0199", "1", "fw.bin"};
const Condition kTwoFiles{"0x0100", "0x0199", "2", "fw.bin,zz.bin"};
const Condition kThreeFiles{"0x0100", "0x0199", "3", "fw.bin,zz.bin,zzz.bin"};
const Condition kOtherRangeTwoFiles{"0x0200", "0x0299", "2", "fw.bin,zz.bin"};
const Condition kNoFileNumMissingFile{"0x0100", "0x0199", "0", "missing.bin"};

const HiddenCase kHiddenCases[] = {
    {"NoPrinterQuitsWithOne", "0", {kTwoFiles}, 0, {}, "", runresult::kNoPrinter, 0},
    {"ConfirmedFileUpdatesAndCloses",
     "0",
     {kThreeFiles},
     1,
     {Choice::Confirm},
     "M22",
     runresult::kSuccess,
     1},
    {"CancelledChoiceCloses",
     "0",
     {kThreeFiles},
     1,
     {Choice::Cancel},
     "M13",
     runresult::kCancelled,
     0},
    {"SeveralCancelledThenUpdated",
     "1",
     {kTwoFiles},
     2,
     {Choice::Cancel, Choice::Confirm},
     "M22",
     runresult::kSuccess,
     1},
    {"SeveralUpdatedThenCancelled",
     "1",
     {kTwoFiles},
     2,
     {Choice::Confirm, Choice::Cancel},
     "M13",
     runresult::kCancelled,
     1},
    {"ChosenConditionWithOneFileAsksNothing",
     "0",
     {kOneFile, kOtherRangeTwoFiles},
     1,
     {},
     "",
     runresult::kSuccess,
     1},
    {"ChosenConditionWithNoFileNumAsksNothing",
     "0",
     {kNoFileNumMissingFile, kOtherRangeTwoFiles},
     1,
     {},
     "",
     runresult::kSearchOrFirmwareFailed,
     0},
};

void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }

class HiddenRun : public WindowRun, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenRun, EndsWithTheRunResultAndAClosingMessageOnlyAfterAChoice) {
    const HiddenCase& c = GetParam();
    IniOptions options = RunOptions("-1", c.multiple);
    options.conditions = c.conditions;
    const auto firmware = WritePackage(options);
    for (std::size_t i = 0; i < c.printers; ++i) {
        AddPrinter(ModelPrinter(0x0150, "H" + std::to_string(i)));
    }
    AnswerFileChoices(c.choices, 0, [] {});

    EXPECT_EQ(RunHidden(), 0) << "the run never asked the application to quit";

    EXPECT_EQ(m_dialog->m_result, c.result);
    EXPECT_EQ(m_showWatch.m_shown, !c.closingText.empty());
    EXPECT_EQ(m_closingText, c.closingText);
    EXPECT_FALSE(m_dialog->isVisible());
    const auto updated = std::count_if(m_records.begin(), m_records.end(), [](const auto& record) {
        return !record.commands.empty() && record.commands.back() == "data";
    });
    EXPECT_EQ(static_cast<std::size_t>(updated), c.updatedPrinters);
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (Record(i).commands == kSent) ExpectUpdatedWith(i, firmware);
    }
}

INSTANTIATE_TEST_SUITE_P(HiddenTable, HiddenRun, ::testing::ValuesIn(kHiddenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The program's own choice of run -----------------------------------------

TEST_F(WindowRun, ProgramStartsTheInteractiveRunUnlessGuiLevelIsMinusOne) {
    WritePackage(RunOptions("0"));
    CUSBRefirmDlg dialog;
    dialog.SetRunStarter(StartWindowRun);
    dialog.Create();
    // SetButtonCaptions is the run's last act when nothing was updated.
    ASSERT_TRUE(ServeUntil([&] { return TextOf(dialog.Control(res::kIdDetail)) == "Detail"; }));
    EXPECT_EQ(TextOf(dialog.Control(res::kIdStatusText)), "\n\nM2");
    EXPECT_EQ(dialog.m_detailText, Lines({"[TEST-MODEL]", "M14 0", "M2"}));
}

TEST_F(WindowRun, ProgramStartsTheHiddenRunWhenGuiLevelIsMinusOne) {
    IniOptions options = RunOptions("-1");
    options.conditions = {kTwoFiles};
    WritePackage(options);
    CUSBRefirmDlg dialog;
    dialog.SetRunStarter(StartWindowRun);
    dialog.Create();
    EXPECT_EQ(ExecUntilQuit(), 0);
    EXPECT_EQ(dialog.m_result, runresult::kNoPrinter);
}

}  // namespace
}  // namespace e2e
