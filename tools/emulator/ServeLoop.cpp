// SPDX-License-Identifier: MIT
// The serving thread: it waits on the printers' pseudo-terminals, reads what
// the programs write at each printer's speed, and watches for closed devices.

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/emulator/LpOpenNotice.h"
#include "tools/emulator/TestbedImpl.h"

namespace emulator {
namespace {

constexpr Milliseconds kIdleWait{200};
// The serve loop's own descriptors ahead of the printers' in its poll list:
// the wake-up event and the open notices.
constexpr std::size_t kFixedPolls = 2;

// The socket that hears of lp nodes opened in the testbed (LpOpenNotice.h);
// -1 where it cannot be made, and the printers are looked at in their rounds.
int OpenNoticeSocket(const std::string& rootDir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = rootDir + kLpOpenedSocket;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the loop waits for on a printer's end and from when on.
struct PollPlan {
    short events;
    Clock::time_point dueAt;
};

// The plan for one printer; none when the loop leaves its end alone.
std::optional<PollPlan> PlanPoll(const Printer& printer) {
    if (printer.fd < 0) return std::nullopt;  // the usbfs hook serves it
    switch (printer.link) {
        case Printer::Link::kGone:
            return std::nullopt;
        case Printer::Link::kListening:
            // The write hook delivers a hooked printer's bytes.
            if (printer.hook != nullptr) return std::nullopt;
            return PollPlan{POLLIN, printer.nextReadAt};
        case Printer::Link::kIdle:
            if (printer.hook != nullptr) return std::nullopt;
            return PollPlan{POLLIN, printer.recheckAt};
        case Printer::Link::kStalled:
            // Only the hang-up of a close matters.
            return PollPlan{0, printer.recheckAt};
    }
    return std::nullopt;
}

// How many bytes a printer with a speed may take now: it gathers up to a
// fiftieth of a second's worth. 0 with its next read set when it has none.
std::size_t ReadBudget(Printer& printer, Clock::time_point now, std::size_t most) {
    if (printer.spec.bytesPerSecond == 0) return most;
    double rate = static_cast<double>(printer.spec.bytesPerSecond);
    double burst = std::max(1.0, rate / 50.0);
    std::chrono::duration<double> elapsed = now - printer.lastRefill;
    printer.tokens = std::min(burst, printer.tokens + rate * elapsed.count());
    printer.lastRefill = now;
    const std::size_t budget = std::min(most, static_cast<std::size_t>(printer.tokens));
    if (budget == 0) {
        auto wait = std::chrono::duration<double>((1.0 - printer.tokens) / rate);
        printer.nextReadAt = now + std::chrono::ceil<Milliseconds>(wait);
    }
    return budget;
}

}  // namespace

void Testbed::Impl::StartServing() {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_openNoticeFd = OpenNoticeSocket(m_rootDir);
    m_thread = std::thread([this] { Serve(); });
}

void Testbed::Impl::StopServing() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
}

void Testbed::Impl::Wake() {
    std::uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written;
}

void Testbed::Impl::Serve() {
    std::vector<pollfd> polls;
    std::vector<Printer*> owners;
    for (;;) {
        Milliseconds timeout;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
            timeout = CollectPolls(Clock::now(), polls, owners);
        }
        int ready = poll(polls.data(), polls.size(), static_cast<int>(timeout.count()));
        if (ready < 0 && errno != EINTR) return;
        std::lock_guard lock(m_mutex);
        if ((polls[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            ssize_t got = read(m_wakeFd, &count, sizeof count);
            (void)got;
        }
        Clock::time_point now = Clock::now();
        if ((polls[1].revents & POLLIN) != 0) LookAtOpenedNodes(now);
        for (std::size_t i = kFixedPolls; i < polls.size(); ++i) {
            HandlePoll(*owners[i], polls[i].revents, now);
        }
    }
}

// Chooses the printers' ends to wait on and how long to wait at most.
Milliseconds Testbed::Impl::CollectPolls(Clock::time_point now, std::vector<pollfd>& polls,
                                         std::vector<Printer*>& owners) {
    polls.assign({pollfd{m_wakeFd, POLLIN, 0}, pollfd{m_openNoticeFd, POLLIN, 0}});
    owners.assign(kFixedPolls, nullptr);
    Clock::time_point wakeAt = now + kIdleWait;
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        if (printer.returnAt && now >= *printer.returnAt) Reappear(printer);
        if (printer.returnAt) wakeAt = std::min(wakeAt, *printer.returnAt);
        const std::optional<PollPlan> plan = PlanPoll(printer);
        if (!plan) continue;
        if (plan->dueAt > now) {
            wakeAt = std::min(wakeAt, plan->dueAt);
            continue;
        }
        polls.push_back(pollfd{printer.fd, plan->events, 0});
        owners.push_back(&printer);
    }
    return std::chrono::ceil<Milliseconds>(wakeAt - now);
}

void Testbed::Impl::HandlePoll(Printer& printer, short revents, Clock::time_point now) {
    if (printer.link == Printer::Link::kGone) return;
    bool hungUp = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (printer.link == Printer::Link::kStalled) {
        if (hungUp) {
            EndStall(printer);
        } else {
            printer.recheckAt = now + kStallCheck;
        }
        return;
    }
    if ((revents & POLLIN) != 0) {
        ReadFromLink(printer, now);
        return;
    }
    if (hungUp) {
        // The program has the device closed: look again shortly.
        if (printer.link == Printer::Link::kIdle) {
            // Still closed after a back-off with nothing more to read: the
            // program dropped whatever command it had begun.
            printer.stream.Reset();
            printer.backOff = std::min(printer.backOff * 2, kMaxBackOff);
        } else {
            printer.backOff = kFirstBackOff;
        }
        printer.link = Printer::Link::kIdle;
        printer.recheckAt = now + printer.backOff;
        return;
    }
    if (printer.link == Printer::Link::kIdle) printer.link = Printer::Link::kListening;
}

void Testbed::Impl::ReadFromLink(Printer& printer, Clock::time_point now) {
    const std::size_t budget = ReadBudget(printer, now, m_buffer.size());
    if (budget == 0) {
        printer.link = Printer::Link::kListening;
        return;
    }
    ssize_t got = read(printer.fd, m_buffer.data(), budget);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        printer.link = Printer::Link::kIdle;  // EIO: the program closed the device
        printer.recheckAt = now + printer.backOff;
        return;
    }
    printer.link = Printer::Link::kListening;
    printer.backOff = kFirstBackOff;
    printer.repliesToUsb = false;
    printer.tokens -= static_cast<double>(got);
    printer.Feed(m_buffer.data(), static_cast<std::size_t>(got));
}

// A program that writes a short command and exits at once leaves its bytes in
// the pseudo-terminal before the serving loop wakes up; they count as received.
void Testbed::Impl::Drain() {
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        while (printer.fd >= 0) {
            if (printer.link == Printer::Link::kGone || printer.link == Printer::Link::kStalled) {
                break;
            }
            pollfd ready{printer.fd, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) break;
            ssize_t got = read(printer.fd, m_buffer.data(), m_buffer.size());
            if (got <= 0) break;
            printer.Feed(m_buffer.data(), static_cast<std::size_t>(got));
        }
    }
}

// A program opened an lp node: every printer whose node was closed is looked
// at now rather than at the end of its back-off.
void Testbed::Impl::LookAtOpenedNodes(Clock::time_point now) {
    char path[256];
    while (recv(m_openNoticeFd, path, sizeof path, MSG_DONTWAIT) >= 0) {
    }
    for (auto& entry : m_printers) {
        Printer& printer = *entry;
        if (printer.link != Printer::Link::kIdle || printer.fd < 0) continue;
        printer.recheckAt = now;
        printer.backOff = kFirstBackOff;
    }
}

}  // namespace emulator
