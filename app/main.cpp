// SPDX-License-Identifier: MIT
#include "app/CUSBRefirmApp.h"
#include "app/CommandLine.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    platform::SecureStandardStreams();
    // Help, version and wrong options end here, before the package is read.
    if (const auto status = AnswerCommandLine(argc, argv)) return *status;
    CUSBRefirmApp app;
    app.InitInstance(&argc, argv);
    app.Run();
    return app.ExitInstance();
}
