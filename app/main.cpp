// SPDX-License-Identifier: MIT
#include "app/CUSBRefirmApp.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    platform::SecureStandardStreams();
    CUSBRefirmApp app;
    app.InitInstance(&argc, argv);
    app.Run();
    return app.ExitInstance();
}
