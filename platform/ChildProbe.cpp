#include "platform/ChildProbe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;

void DiscardOutput() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

}  // namespace

bool SucceedsInChildProcess(bool (*check)()) {
    const pid_t child = ::fork();
    if (child < 0) return true;
    if (child == 0) {
        DiscardOutput();
        // _exit: the child must not run the parent's exit handlers or flush
        // its buffers a second time.
        ::_exit(check() ? kPassed : kFailed);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kPassed;
}

}  // namespace platform
