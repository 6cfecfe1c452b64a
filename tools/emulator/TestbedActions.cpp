// SPDX-License-Identifier: MIT
// What the printer's logic asks of the testbed: replies on the link the bytes
// came through, and what its faults and restart do to the emulated nodes.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tools/emulator/TestbedImpl.h"

namespace emulator {

void Testbed::Impl::Actions::SendReply(std::vector<std::uint8_t> reply) {
    m_impl.SendReply(m_printer, std::move(reply));
}
void Testbed::Impl::Actions::Unplug() { m_impl.TakeAway(m_printer); }
void Testbed::Impl::Actions::Stall() { m_impl.Stall(m_printer); }
void Testbed::Impl::Actions::Swap(const std::optional<std::string>& serial) {
    m_impl.SwapIn(m_printer, serial);
}
void Testbed::Impl::Actions::Restart(Milliseconds after) { m_impl.Restart(m_printer, after); }
void Testbed::Impl::Actions::RefuseOpens(const FaultSpec& fault) {
    m_impl.ApplyOpenFault(m_printer, fault);
}
bool Testbed::Impl::Actions::Stopped() const {
    return m_printer.link == Printer::Link::kGone || m_printer.link == Printer::Link::kStalled;
}
int Testbed::Impl::Actions::NextContact() { return m_impl.m_nextContact++; }

void Testbed::Impl::Unplug(std::size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_printers.size()) return;
    TakeAway(*m_printers[index]);
    Wake();
}

void Testbed::Impl::Swap(std::size_t index, const std::optional<std::string>& serial) {
    std::lock_guard lock(m_mutex);
    if (index < m_printers.size()) SwapIn(*m_printers[index], serial);
}

void Testbed::Impl::SendReply(Printer& printer, std::vector<std::uint8_t> reply) {
    if (printer.repliesToUsb || printer.fd < 0) {
        printer.usbReplies.insert(printer.usbReplies.end(), reply.begin(), reply.end());
        printer.usbfs->ReplyReady();
        return;
    }
    std::size_t sent = 0;
    while (sent < reply.size()) {
        ssize_t n = write(printer.fd, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;  // a program that reads nothing loses the reply
        sent += static_cast<std::size_t>(n);
    }
}

void Testbed::Impl::ApplyOpenFault(Printer& printer, const FaultSpec& fault) {
    if (printer.link == Printer::Link::kGone) return;
    if (printer.usbfs) {
        // On the usbfs node, another program holds the interface, or the
        // node is closed to the program.
        if (fault.kind == FaultKind::kDenied) {
            chmod((m_rootDir + printer.UsbfsNodePath()).c_str(), 0);
        } else {
            printer.usbfs->HoldElsewhere();
        }
        if (printer.fd < 0) return;
    }
    int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) return;
    if (fault.kind == FaultKind::kDenied) {
        fchmod(peer, 0);
        close(peer);
        return;
    }
    // An exclusive terminal refuses further opens with EBUSY; the flag lasts
    // while a descriptor stays open.
    ioctl(peer, TIOCEXCL);
    if (printer.peerFd >= 0) close(printer.peerFd);
    printer.peerFd = peer;
}

void Testbed::Impl::Restart(Printer& printer, Milliseconds after) {
    TakeAway(printer);
    printer.returnAt = Clock::now() + after;
}

void Testbed::Impl::Stall(Printer& printer) {
    printer.link = Printer::Link::kStalled;
    printer.recheckAt = Clock::now() + kStallCheck;
    if (printer.hook != nullptr) FillLink(printer);
}

// A hooked printer's bytes bypass the pseudo-terminal, so to make the
// program's poll for writing wait, the terminal's buffer is filled from the
// device side and its output stopped: a stopped terminal has no write room
// at all, so the node does not turn writable when the kernel moves the
// filler on (as usblp's node stays not writable while its transfer waits;
// the program's write has returned its whole count and only that poll tells
// it the block never went out).
void Testbed::Impl::FillLink(Printer& printer) {
    int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer < 0) return;
    std::vector<std::uint8_t> filler(4096, 0);
    for (int settle = 0; settle < 3; ++settle) {
        while (write(peer, filler.data(), filler.size()) > 0) {
        }
        std::this_thread::sleep_for(Milliseconds(1));
    }
    tcflow(peer, TCOOFF);
    close(peer);
}

void Testbed::Impl::EndStall(Printer& printer) {
    if (printer.hook != nullptr && printer.fd >= 0) {
        int peer = ioctl(printer.fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (peer >= 0) {
            tcflow(peer, TCOON);
            close(peer);
        }
    }
    // Whatever the program wrote into the stalled link is dropped.
    while (printer.fd >= 0 && read(printer.fd, m_buffer.data(), m_buffer.size()) > 0) {
    }
    printer.stream.Reset();
    printer.link = Printer::Link::kIdle;
    printer.recheckAt = Clock::now() + kFirstBackOff;
}

// The printer leaves: its devices leave sysfs with remove events, then its
// end is replaced with /dev/null so the program sees the hang-up at once
// (closing it would break the testbed, which closes it again later). By the
// time the program sees the hang-up, the node is gone.
void Testbed::Impl::TakeAway(Printer& printer) {
    if (printer.link == Printer::Link::kGone) return;
    RemoveSysfs(printer);
    if (printer.fd >= 0) DetachTerminal(printer);
    if (printer.usbfs) printer.usbfs->Disconnect();
    printer.usbReplies.clear();
    printer.link = Printer::Link::kGone;
    printer.record.present = false;
}

}  // namespace emulator
