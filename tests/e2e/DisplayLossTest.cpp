// SPDX-License-Identifier: MIT
// The interactive window on a virtual X server that goes away under it: the
// connection killed, the server itself gone, the main window destroyed by
// another client. In every phase the program ends by itself with a line that
// says what became of the printer, with status 75 while the run still works
// (0 at its closing screen); a transfer under way still brings the printer
// every byte, and before the first transfer nothing reaches it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kDataLength = 512 * 1024;
// The data takes four seconds: time to pull the display away in the middle.
constexpr std::uint64_t kSlowLink = 128 * 1024;
constexpr const char* kTitle = "^Test update$";

bool HasProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// An Xvfb server of this test's own, on a display number drawn at random.
class VirtualDisplay {
public:
    VirtualDisplay() {
        std::random_device seed;
        m_number = 1000 + static_cast<int>(seed() % 30000);
        const std::string display = ":" + std::to_string(m_number);
        m_pid = fork();
        if (m_pid == 0) {
            // -noreset: the test's own short xdotool connections must not
            // leave the server without clients, which resets it and drops a
            // connection being made meanwhile.
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(m_number);
        for (int i = 0; i < 200 && !IsUp(); ++i) {
            struct stat info {};
            if (::stat(socket.c_str(), &info) == 0) m_up = true;
            std::this_thread::sleep_for(50ms);
        }
    }
    ~VirtualDisplay() { Kill(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool IsUp() const { return m_up; }
    std::string Name() const { return ":" + std::to_string(m_number); }

    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // xdotool on this display; its standard output.
    std::string Xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + Name() + " xdotool " + arguments + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
            pclose(pipe);
        }
        return output;
    }

    // The visible windows with the package's title, one id a line.
    std::vector<std::string> Windows() const {
        std::istringstream lines(
            Xdotool(std::string("search --onlyvisible --name '") + kTitle + "'"));
        std::vector<std::string> ids;
        for (std::string id; std::getline(lines, id);) {
            if (!id.empty()) ids.push_back(id);
        }
        return ids;
    }

private:
    int m_number = 0;
    pid_t m_pid = -1;
    bool m_up = false;
};

enum class Phase { Licence, Data, Wait, EndScreen };
enum class Loss { ConnectionKilled, ServerGone, WindowDestroyed };

struct LossCase {
    const char* name;
    Phase phase;
    Loss loss;
};

void PrintTo(const LossCase& loss, std::ostream* out) { *out << loss.name; }

class DisplayLoss : public UpdaterRun, public ::testing::WithParamInterface<LossCase> {
protected:
    void SetUp() override {
        UpdaterRun::SetUp();
        if (!HasProgram("Xvfb") || !HasProgram("xdotool")) {
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs them)";
        }
    }

    // The interactive mode, with the licence when asked, and a restart wait
    // longer than any run may take here (a program that sat out the wait
    // would be stopped and fail), or a short one that ends the run.
    Package::Firmware WritePackage(bool licence, bool shortWait) {
        IniOptions options;
        options.guiLevel = "0";
        options.rfmTime = shortWait ? "1" : "60";
        std::string ini = BuildIni(options);
        ini.insert(ini.find("\r\n") + 2, std::string("EULA=") + (licence ? "1" : "0") + "\r\n");
        m_package.WriteFile("Refirm.ini", ini);
        m_package.WriteFile("eula_en.txt", "Licence.\r\n");
        m_package.WriteFile("eula_jp.txt", "Licence.\r\n");
        return m_package.AddFirmware("fw.bin", 2, 0, kDataLength);
    }

    pid_t StartOn(const VirtualDisplay& display) {
        m_errorFile = (m_package.Dir() / "stderr.txt").string();
        return m_testbed->StartCommand(
            {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", m_errorFile, USBREFIRM_BINARY},
            m_package.Dir().string(),
            {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8", "LC_ALL="});
    }

    std::string StandardError() const {
        std::ostringstream text;
        text << std::ifstream(m_errorFile).rdbuf();
        return text.str();
    }

    // Waits until the display shows count windows of the package.
    static bool AwaitWindows(const VirtualDisplay& display, std::size_t count) {
        for (int i = 0; i < 400; ++i) {
            if (display.Windows().size() >= count) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Waits until the printer has taken at least `bytes` data bytes.
    bool AwaitData(std::uint64_t bytes) {
        for (int i = 0; i < 1000; ++i) {
            if (m_testbed->RecordsSoFar().at(0).dataReceived >= bytes) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    static void TakeAway(VirtualDisplay& display, Loss loss) {
        const std::vector<std::string> windows = display.Windows();
        switch (loss) {
            case Loss::ConnectionKilled:
                if (!windows.empty()) display.Xdotool("windowkill " + windows.front());
                break;
            case Loss::ServerGone:
                display.Kill();
                break;
            case Loss::WindowDestroyed:
                if (!windows.empty()) display.Xdotool("windowclose " + windows.front());
                break;
        }
    }

    std::string m_errorFile;
};

TEST_P(DisplayLoss, TheProgramEndsByItselfAndThePrinterKeepsWholeFirmwareOrNone) {
    const LossCase& loss = GetParam();
    const bool licence = loss.phase == Phase::Licence;
    const bool endScreen = loss.phase == Phase::EndScreen;
    const auto firmware = WritePackage(licence, endScreen);
    auto spec = ModelPrinter(0x0150, "GONE1");
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);
    VirtualDisplay display;
    ASSERT_TRUE(display.IsUp());

    const pid_t updater = StartOn(display);
    bool reached = false;
    switch (loss.phase) {
        case Phase::Licence:
            // The main window, and the licence dialog above it.
            reached = AwaitWindows(display, 2);
            break;
        case Phase::Data:
            reached = AwaitWindows(display, 1) && AwaitData(1);
            break;
        case Phase::Wait:
            reached = AwaitWindows(display, 1) && AwaitData(kDataLength);
            std::this_thread::sleep_for(500ms);
            break;
        case Phase::EndScreen:
            // The one-second wait over, Exit waits for the user.
            reached = AwaitWindows(display, 1) && AwaitData(kDataLength);
            std::this_thread::sleep_for(2500ms);
            break;
    }
    TakeAway(display, loss.loss);
    const int status = WaitAtMost(updater);
    m_records = m_testbed->Records();

    ASSERT_TRUE(reached) << StandardError() << Record(0).ToJson();
    // Once the run has ended, its own outcome stands: the interactive run's 0.
    EXPECT_EQ(status, endScreen ? 0 : exitstatus::kDisplayLost) << StandardError();
    if (licence) {
        ExpectUntouched(0);
        EXPECT_NE(StandardError().find("no firmware had been sent"), std::string::npos)
            << StandardError();
    } else {
        ExpectUpdatedWith(0, firmware);
        EXPECT_NE(StandardError().find("complete"), std::string::npos) << StandardError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, DisplayLoss,
    testing::Values(LossCase{"LicenceConnectionKilled", Phase::Licence, Loss::ConnectionKilled},
                    LossCase{"LicenceWindowDestroyed", Phase::Licence, Loss::WindowDestroyed},
                    LossCase{"DataConnectionKilled", Phase::Data, Loss::ConnectionKilled},
                    LossCase{"DataServerGone", Phase::Data, Loss::ServerGone},
                    LossCase{"DataWindowDestroyed", Phase::Data, Loss::WindowDestroyed},
                    LossCase{"WaitConnectionKilled", Phase::Wait, Loss::ConnectionKilled},
                    LossCase{"WaitServerGone", Phase::Wait, Loss::ServerGone},
                    LossCase{"EndScreenConnectionKilled", Phase::EndScreen,
                             Loss::ConnectionKilled}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
