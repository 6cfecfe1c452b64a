// SPDX-License-Identifier: MIT
// Fuzz target: dialog templates made from the input (size, caption, font,
// window flags and up to 16 controls with ids, kinds, positions, sizes and
// texts) built into a QDialog on the offscreen platform. Positions and
// sizes span the 16-bit range of dialog templates; point sizes span 1-255.

#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "res/DialogBuilder.h"
#include "res/DialogTemplate.h"

namespace {

constexpr std::size_t kMaxControls = 16;
constexpr std::size_t kMaxText = 255;
constexpr std::uint8_t kControlKinds = 9;
constexpr const char* kFamilies[] = {"", "MS UI Gothic", "IPAGothic", "MS Shell Dlg"};
constexpr std::uint8_t kSystemMenuFlag = 0x01;
constexpr std::uint8_t kTaskbarFlag = 0x02;
constexpr std::uint8_t kOwnFamilyFlag = 0x04;
constexpr std::uint8_t kTabStopFlag = 0x01;

// Qt's warnings about odd templates (a point size of 0) would flood the log.
void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

QApplication& Application() {
    static int argc = 1;
    static char name[] = "dialog_builder_fuzz";
    static char* argv[] = {name, nullptr};
    static const bool platform = ::setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static QApplication application(argc, argv);
    static_cast<void>(platform);
    qInstallMessageHandler(DropMessage);
    return application;
}

int Coordinate(fuzz::ByteReader& reader) { return static_cast<std::int16_t>(reader.Word()); }

res::ControlTemplate ReadControl(fuzz::ByteReader& reader) {
    res::ControlTemplate control{};
    control.id = Coordinate(reader);
    control.kind = static_cast<res::ControlKind>(reader.Byte() % kControlKinds);
    control.x = Coordinate(reader);
    control.y = Coordinate(reader);
    control.width = Coordinate(reader);
    control.height = Coordinate(reader);
    control.tabStop = (reader.Byte() & kTabStopFlag) != 0;
    control.text = reader.Text(kMaxText);
    return control;
}

res::DialogTemplate ReadTemplate(fuzz::ByteReader& reader) {
    res::DialogTemplate dialog{};
    dialog.id = Coordinate(reader);
    dialog.width = Coordinate(reader);
    dialog.height = Coordinate(reader);
    const std::uint8_t flags = reader.Byte();
    dialog.systemMenu = (flags & kSystemMenuFlag) != 0;
    dialog.taskbarWindow = (flags & kTaskbarFlag) != 0;
    const std::uint8_t family = reader.Byte();
    dialog.fontFamily = (flags & kOwnFamilyFlag) != 0 ? reader.Text(kMaxText)
                                                      : kFamilies[family % std::size(kFamilies)];
    dialog.fontPointSize = reader.Byte();
    dialog.caption = reader.Text(kMaxText);
    const std::size_t controls = reader.Byte() % (kMaxControls + 1);
    for (std::size_t i = 0; i < controls && !reader.AtEnd(); ++i) {
        dialog.controls.push_back(ReadControl(reader));
    }
    return dialog;
}

// One dialog serves every input: the builder sets its flags, font, caption
// and size anew each time, and the controls it made are deleted after each
// input, so no input sees another's widgets. Creating and destroying the
// top-level widget was a share of each run that fuzzed nothing.
QDialog& ReusedDialog() {
    static QDialog* dialog = [] {
        static_cast<void>(Application());
        return new QDialog;
    }();
    return *dialog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QDialog& dialog = ReusedDialog();
    fuzz::ByteReader reader(data, size);
    const res::DialogTemplate dialogTemplate = ReadTemplate(reader);
    const res::BuiltDialog built = res::BuildDialog(dialogTemplate, dialog);
    for (const res::ControlTemplate& control : dialogTemplate.controls) {
        if (control.id != res::kIdNone && built.Control(control.id) == nullptr) std::abort();
    }
    // One widget per control, each a child of the dialog, listed or not.
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (static_cast<std::size_t>(controls.size()) != dialogTemplate.controls.size()) std::abort();
    qDeleteAll(controls);
    return 0;
}
