// SPDX-License-Identifier: MIT
#include "platform/process/ChildProbe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform {
namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;

// The two pipes between the processes: the child reports a pass on one, and
// waits on the other until the parent closes it.
struct ProbePipes {
    int passed[2] = {-1, -1};
    int release[2] = {-1, -1};

    bool Open() { return ::pipe2(passed, O_CLOEXEC) == 0 && ::pipe2(release, O_CLOEXEC) == 0; }
    static void CloseEnd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void CloseAll() {
        for (int* end : {&passed[0], &passed[1], &release[0], &release[1]}) CloseEnd(*end);
    }
};

void DiscardOutput() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

// In the child: reports a pass, then stays until the parent lets it go (closes
// its end, or ends). _exit: the child must not run the parent's exit handlers
// or flush its buffers a second time.
[[noreturn]] void RunChild(bool (*check)(), ProbePipes& pipes) {
    ProbePipes::CloseEnd(pipes.passed[0]);
    ProbePipes::CloseEnd(pipes.release[1]);
    DiscardOutput();
    if (!check()) ::_exit(kFailed);
    const char pass = 1;
    while (::write(pipes.passed[1], &pass, 1) < 0 && errno == EINTR) {
    }
    char ignored = 0;
    while (::read(pipes.release[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::_exit(kPassed);
}

// In the parent: true once the child reported a pass; false when it ended
// without one.
bool AwaitPass(int passedEnd) {
    char pass = 0;
    ssize_t count = 0;
    while ((count = ::read(passedEnd, &pass, 1)) < 0 && errno == EINTR) {
    }
    return count == 1;
}

void Reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

bool Passed(void (*afterPass)()) {
    if (afterPass != nullptr) afterPass();
    return true;
}

}  // namespace

bool SucceedsInChildProcess(bool (*check)(), void (*afterPass)(), void (*meanwhile)()) {
    ProbePipes pipes;
    if (!pipes.Open()) {
        pipes.CloseAll();
        return Passed(afterPass);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        pipes.CloseAll();
        return Passed(afterPass);
    }
    if (child == 0) RunChild(check, pipes);
    ProbePipes::CloseEnd(pipes.passed[1]);
    ProbePipes::CloseEnd(pipes.release[0]);
    if (meanwhile != nullptr) meanwhile();
    const bool passed = AwaitPass(pipes.passed[0]);
    if (passed && afterPass != nullptr) afterPass();
    pipes.CloseAll();
    Reap(child);
    return passed;
}

}  // namespace platform
