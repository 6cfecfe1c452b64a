// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Where a file of the program's own installation (the window module, a helper
// program) may lie, in the order to try: beside the program file (the build
// folder), in the installation's library folder taken relative to the
// program's folder (so an installation moved to another prefix still finds
// it), then in that folder as configured. Never from the environment or the
// current folder, so nothing outside the installation can stand in for it.
std::vector<std::filesystem::path> InstalledFileCandidates(const char* fileName);

// The first of those that exists; empty when none does.
std::filesystem::path FindInstalledFile(const char* fileName);

// Where FindInstalledFile looked, for a message.
std::string InstalledFilePlaces();

}  // namespace platform
