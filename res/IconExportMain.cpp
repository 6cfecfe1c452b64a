// SPDX-License-Identifier: MIT
// usbrefirm-icon-export: writes the application icon as PNG files into an icon
// theme tree, OUTDIR/NxN/apps/NAME.png for each size the icon is drawn at. Run
// at build time, so the installed icons are the ones the windows show.

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <sysexits.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "res/DialogBuilder.h"

namespace {

constexpr int kUsageError = EX_USAGE;  // 64, as every program of the project
constexpr int kWriteError = 1;

bool WriteSize(const QIcon& icon, const QSize& size, const std::filesystem::path& outDir,
               const std::string& name) {
    const std::string sizeDir = std::to_string(size.width()) + "x" + std::to_string(size.height());
    const auto folder = outDir / sizeDir / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto file = folder / (name + ".png");
    if (error || !icon.pixmap(size).save(QString::fromStdString(file.string()), "PNG")) {
        std::fprintf(stderr, "usbrefirm-icon-export: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: usbrefirm-icon-export OUTDIR NAME\n", stderr);
        return kUsageError;
    }
    // Drawing needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    const QIcon icon = res::ApplicationIcon();
    for (const QSize& size : icon.availableSizes()) {
        if (!WriteSize(icon, size, argv[1], argv[2])) return kWriteError;
    }
    return 0;
}
