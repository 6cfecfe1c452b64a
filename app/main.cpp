#include "app/CUSBRefirmApp.h"

int main(int argc, char** argv) {
    CUSBRefirmApp app;
    app.InitInstance(&argc, argv);
    app.Run();
    return app.ExitInstance();
}
