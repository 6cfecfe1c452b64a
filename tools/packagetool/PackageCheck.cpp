// SPDX-License-Identifier: MIT
#include "tools/packagetool/PackageChecks.h"

namespace packagetool {

// Runs the checks of one package in a fixed order, all adding to the same context. Without a
// readable Refirm.ini it reports that alone and stops; the sort comes last so that it covers every
// check's findings.
void CheckPackage(PackageContext& context) {
    if (!context.IniReadable()) {
        context.Report(Severity::Error, Code::NoRefirmIni, 0,
                       "not found in the package folder (or not a readable file): the updater "
                       "runs interactively with nothing configured and its printer search fails "
                       "(message 1)");
        return;
    }
    CheckConfigSection(context);
    CheckModelSection(context);
    CheckConditions(context);
    CheckLicences(context);
    CheckMessages(context);
    context.Findings().SortByPlace();
}

}  // namespace packagetool
