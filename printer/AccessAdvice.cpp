// SPDX-License-Identifier: MIT
#include "printer/AccessAdvice.h"

#include <cerrno>

namespace access_advice {

bool IsPermissionDenied(std::int32_t code) { return code == EACCES || code == EPERM; }

std::string Fix() {
    return "install the udev rule 70-usbrefirm.rules (the usbrefirm package or cmake --install "
           "installs it), then unplug the printer and plug it in again, which gives access to "
           "the user at the local seat; or add the user to group lp (sudo usermod -aG lp USER, "
           "then log in again)";
}

std::string DeniedNotice(const std::string& node) {
    return "usbrefirm: no permission to open the printer " + node + ": " + Fix();
}

std::string PrinterNotice(const std::string& node, const std::string& problem) {
    return "usbrefirm: printer " + node + ": " + problem;
}

}  // namespace access_advice
