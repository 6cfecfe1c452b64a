// SPDX-License-Identifier: MIT
#include "platform/process/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Runs a helper program as a child, hands its standard output back as lines, and forwards ending
// signals to it meanwhile. Start forks, then records the pid and installs the PassOn handler;
// ReadLine empties the pipe; Wait collects the exit status and restores the earlier handlers. The
// handler and the methods share g_helper, g_passedOn and g_previous, so another helper may be
// started only after Wait has finished with the last one.
constexpr std::array kPassedOn{SIGTERM, SIGINT, SIGHUP};

// The helper that signals go to; one helper at a time.
std::atomic<pid_t> g_helper{0};
// The signals passed on to it, as a mask of signal numbers.
std::atomic<unsigned> g_passedOn{0};
// The dispositions TakeSignals replaced, at the same indexes as kPassedOn, for GiveBackSignals to
// put back.
struct sigaction g_previous[std::size(kPassedOn)];

// Runs as a signal handler, so it keeps to atomics and kill, which are allowed there.
void PassOn(int signal) {
    // kill may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const pid_t helper = g_helper.load();
    if (helper > 0) {
        g_passedOn.fetch_or(1u << signal);
        kill(helper, signal);
    }
    errno = saved;
}

void TakeSignals() {
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    // Lets an interrupted read or waitpid carry on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
        sigaction(kPassedOn[i], &action, &g_previous[i]);
    }
}

void GiveBackSignals() {
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
        sigaction(kPassedOn[i], &g_previous[i], nullptr);
    }
}

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    std::string& error) {
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The signals wait until the child's pid is known, so none is lost or
    // ends this process in between.
    sigset_t passedOn, previousMask;
    sigemptyset(&passedOn);
    for (const int signal : kPassedOn) sigaddset(&passedOn, signal);
    pthread_sigmask(SIG_BLOCK, &passedOn, &previousMask);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The signal mask survives execv: without this the helper would start with the three
        // signals blocked.
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        // Should this process die, the helper is asked to end as by a kill.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal will come; a changed parent
        // pid shows that.
        if (getppid() != parent) _exit(127);
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(pipeEnds[1], STDOUT_FILENO) < 0) {
            _exit(127);
        }
        // execv returns only on failure. Start has then already succeeded in the parent, which
        // sees the failure as exit code 127 from Wait.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Saved now because the calls before the message is built may overwrite errno.
    const int forkError = errno;
    // While this process held a write end, read would never report end of file and ReadLine would
    // block after the helper ended.
    close(pipeEnds[1]);
    if (pid < 0) {
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        close(pipeEnds[0]);
        error = std::string("cannot start ") + program.string() + ": " + std::strerror(forkError);
        return nullptr;
    }
    g_passedOn.store(0);
    g_helper.store(pid);
    // Comes after the pid is stored and before the signals are unblocked, so a signal that was
    // waiting reaches PassOn with a helper to send it to.
    TakeSignals();
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return std::unique_ptr<HelperProcess>(new HelperProcess(pid, pipeEnds[0]));
}

HelperProcess::HelperProcess(int pid, int output) : m_pid(pid), m_output(output) {}

HelperProcess::~HelperProcess() {
    Wait();
}

// Serves lines from m_buffer and reads more only when it holds no line feed. Output "ab\ncd" gives
// "ab", then "cd" at end of file, then false.
bool HelperProcess::ReadLine(std::string& line) {
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line.assign(m_buffer, 0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        if (m_output < 0) break;
        char block[4096];
        const ssize_t got = read(m_output, block, sizeof block);
        if (got > 0) {
            m_buffer.append(block, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // End of file and a read error are treated alike; the next turn of the loop finds no
            // line feed and leaves.
            close(m_output);
            m_output = -1;
        }
    }
    if (m_buffer.empty()) return false;
    line = std::move(m_buffer);
    m_buffer.clear();
    return true;
}

// Later calls return the stored ending, so the destructor is harmless after an explicit Wait.
// Output not yet read from the pipe is lost, so callers who want all of it call ReadLine until it
// returns false first.
HelperProcess::Ending HelperProcess::Wait() {
    if (m_ended) return m_ending;
    if (m_output >= 0) {
        // Closed before waiting: a helper blocked on a full pipe would otherwise never end, and
        // neither would the wait.
        close(m_output);
        m_output = -1;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(m_pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == m_pid && WIFSIGNALED(status)) {
        m_ending.signal = WTERMSIG(status);
        // SIGTERM is 15, so it tests bit 1u << 15, which PassOn sets before forwarding.
        m_ending.passedOn = (g_passedOn.load() & (1u << m_ending.signal)) != 0;
    } else if (waited == m_pid) {
        m_ending.exitCode = WEXITSTATUS(status);
    } else {
        // No status could be collected, so the ending reads like that of a helper that could not
        // be run.
        m_ending.exitCode = 127;
    }
    // A signal that comes now is for this process again.
    g_helper.store(0);
    GiveBackSignals();
    m_ended = true;
    return m_ending;
}

void HelperProcess::EndBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Drops any handler or ignore setting, which would keep raise from ending the process.
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would only stay pending after raise.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A signal whose default is not to end the process.
    _exit(128 + signal);
}

}  // namespace platform
