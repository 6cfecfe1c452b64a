// SPDX-License-Identifier: MIT
// The program's writes as a hooked printer takes them, on umockdev's worker
// thread: the lp node's write hook and the usbfs node's bulk transfers.

#include <algorithm>
#include <cerrno>

#include "tools/emulator/TestbedImpl.h"

namespace emulator {
namespace {

// usblp copies a write into its transfer buffer 8 KiB at a time and returns
// once a block is submitted, not when the printer has taken it.
constexpr std::size_t kUsblpBlock = 8192;

// The count a usblp write returns when the printer stops taking bytes inside
// it: the whole block that holds the byte where the printer stopped.
std::size_t UsblpBlockCount(std::size_t taken, std::size_t size) {
    return std::min(size, (taken / kUsblpBlock + 1) * kUsblpBlock);
}

}  // namespace

bool Testbed::Impl::AttachHook(Printer& printer, std::string* error) {
    if (printer.hook == nullptr) {
        printer.hook = umockdev_ioctl_base_new();
        printer.hookTarget = std::make_unique<HookTarget>(HookTarget{this, &printer});
        g_signal_connect(printer.hook, "handle-write", G_CALLBACK(&Impl::OnWrite),
                         printer.hookTarget.get());
        g_signal_connect(printer.hook, "client-connected", G_CALLBACK(&Impl::OnOpen),
                         printer.hookTarget.get());
    }
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, printer.DeviceNode().c_str(), printer.hook,
                                       &failure)) {
        if (error != nullptr)
            *error = std::string("umockdev could not hook the writes: ") +
                     (failure != nullptr ? failure->message : "unknown error");
        g_clear_error(&failure);
        return false;
    }
    return true;
}

gboolean Testbed::Impl::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    auto* target = static_cast<HookTarget*>(data);
    auto* impl = static_cast<Impl*>(target->impl);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(impl->m_mutex);
    impl->HandleHookWrite(*target->printer, client, argument->data,
                          static_cast<std::size_t>(argument->data_len));
    return TRUE;
}

// Every open of a hooked printer's node connects to the hook: a new open
// means the program closed the device, which ends a stall and drops an
// incomplete command.
void Testbed::Impl::OnOpen(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
    auto* target = static_cast<HookTarget*>(data);
    auto* impl = static_cast<Impl*>(target->impl);
    std::lock_guard lock(impl->m_mutex);
    Printer& printer = *target->printer;
    if (printer.link == Printer::Link::kStalled) impl->EndStall(printer);
    printer.stream.Reset();
}

void Testbed::Impl::HandleHookWrite(Printer& printer, UMockdevIoctlClient* client,
                                    const std::uint8_t* data, std::size_t size) {
    if (printer.link == Printer::Link::kGone) {
        // usblp answers a node whose printer left with ENODEV.
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    if (printer.link == Printer::Link::kStalled) {
        // The block submitted before never finishes: usblp has no room.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    printer.repliesToUsb = false;
    const WriteOutcome outcome = AcceptWrite(printer, data, size);
    const bool stopped =
        printer.link == Printer::Link::kGone || printer.link == Printer::Link::kStalled;
    if (stopped && !outcome.cut && (outcome.error == 0 || outcome.taken == 0)) {
        // The printer stopped reading or left inside this write: usblp took
        // the block for its transfer all the same, and the write returns its
        // count; the transfer never finishes, so the node stays not writable
        // (a stall) or hangs up (an unplug), and the next write fails.
        umockdev_ioctl_client_complete(client,
                                       static_cast<glong>(UsblpBlockCount(outcome.taken, size)), 0);
        return;
    }
    if (outcome.error != 0) {
        umockdev_ioctl_client_complete(client, -1, outcome.error);
        return;
    }
    umockdev_ioctl_client_complete(client, static_cast<glong>(outcome.taken), 0);
}

// The printer takes the bytes of one write (the lp node's write() or a bulk
// OUT transfer) until a fault stops it.
WriteOutcome Testbed::Impl::AcceptWrite(Printer& printer, const std::uint8_t* data,
                                        std::size_t size) {
    if (printer.link == Printer::Link::kGone) return {0, EIO, false};
    if (printer.link == Printer::Link::kStalled) return {0, 0, true};
    // Look ahead on a copy of the framing for the byte a write fault names.
    const WriteFaultHit found = printer.FindWriteFault(data, size);
    const int hit = found.fault;
    const std::size_t hitAt = found.at;
    if (hit >= 0 && printer.spec.faults[hit].kind == FaultKind::kWriteError) {
        printer.Fire(hit);
        return {0, printer.spec.faults[hit].errorNumber, false};
    }
    std::size_t taken = printer.Feed(data, hitAt);
    if (hit >= 0 && taken == hitAt && printer.link != Printer::Link::kGone &&
        printer.link != Printer::Link::kStalled) {
        printer.Fire(hit);
        Stall(printer);
        return {taken, 0, true, true};
    }
    if (taken == 0 && printer.link == Printer::Link::kGone) return {0, EIO, false};
    return {taken, 0, printer.link == Printer::Link::kStalled};
}

// ---- the usbfs node's bulk transfers ---------------------------------------

UsbPrinterSide::OutResult Testbed::Impl::UsbSide::TakeOut(const std::uint8_t* data,
                                                          std::size_t size) {
    m_printer.repliesToUsb = true;
    const WriteOutcome outcome = m_impl.AcceptWrite(m_printer, data, size);
    OutResult result;
    result.taken = outcome.taken;
    result.stalled = outcome.stalled;
    // A printer that left before it took all of the transfer: the
    // device is gone.
    const bool left = m_printer.link == Printer::Link::kGone && outcome.taken < size;
    result.error = left ? ENODEV : outcome.error;
    return result;
}

std::size_t Testbed::Impl::UsbSide::TakeIn(std::uint8_t* data, std::size_t size) {
    const std::size_t count = std::min(size, m_printer.usbReplies.size());
    std::copy_n(m_printer.usbReplies.begin(), count, data);
    m_printer.usbReplies.erase(m_printer.usbReplies.begin(),
                               m_printer.usbReplies.begin() + static_cast<long>(count));
    return count;
}

void Testbed::Impl::UsbSide::InterfaceReleased() {
    if (m_printer.link == Printer::Link::kStalled) m_impl.EndStall(m_printer);
    m_printer.stream.Reset();
}

}  // namespace emulator
