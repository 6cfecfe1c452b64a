// SPDX-License-Identifier: MIT
#pragma once
// The checks of usbrefirm-tool check, one per part of a package, in the order
// they run. Each reads through the updater's own code and adds its findings to
// the context.

#include "tools/packagetool/PackageContext.h"

namespace packagetool {

// Refirm.ini itself and [CONFIG].
void CheckConfigSection(PackageContext& context);
// The section named by MODEL: USB ids, driver name, VERSIONCHECK.
void CheckModelSection(PackageContext& context);
// [CONDITION1] ... [CONDITION<n>]: bounds, reachability, FILE_NUM and RFM,
// and each firmware file they name.
void CheckConditions(PackageContext& context);
// JAPANESE_EULA and ENGLISH_EULA.
void CheckLicences(PackageContext& context);
// [ERRSCRIPT]: every message the runs show, in both languages.
void CheckMessages(PackageContext& context);

// All of the above, the findings then sorted by file and line.
void CheckPackage(PackageContext& context);

}  // namespace packagetool
