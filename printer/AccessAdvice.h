// SPDX-License-Identifier: MIT
#pragma once
// What a user who may not open a printer's device can do about it: the line
// the updater writes on standard error, and the fix the tool shows.

#include <cstdint>
#include <string>

namespace access_advice {

// Whether a code from opening a device means that this user lacks permission.
bool IsPermissionDenied(std::int32_t code);

// How to get access to a printer's node, whichever route it is on: the
// project's udev rule, or group lp (udev's default rules give that group the
// usblp nodes and the USB devices of printers). In English, for the tool.
std::string Fix();

// One line, without its line end: the node and the fix, in the user's language.
std::string DeniedNotice(const std::string& node);

// One line, without its line end, for a printer refused for another cause:
// the node, then the sentence that names the cause and the fix.
std::string PrinterNotice(const std::string& node, const std::string& problem);

}  // namespace access_advice
