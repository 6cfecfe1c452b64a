// SPDX-License-Identifier: MIT
// Renders every dialog template, through the dialog classes where they exist,
// with sample texts, into PNG files: usbrefirm-render-templates <output folder>.
// The working directory becomes a scratch package with Refirm.ini and licence
// files. Each picture gets a drawn caption bar, so caption glyphs can be checked.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include "dialogs/CDetailResult.h"
#include "dialogs/CEula.h"
#include "dialogs/CFileSelect.h"
#include "res/DialogBuilder.h"

namespace {

// Save() builds its paths from this folder. main() sets it as an absolute path before it changes
// the working directory; a relative one would afterwards point into the scratch package.
QDir outputDir;

// FILE_NUM matches the three names in RFM, the last of them long enough to test the list's width.
// Messages come in an EN and a JP form so that either language has text to show.
const char kIni[] =
    "[CONFIG]\nTITLE=USBRefirm PX-1\nJAPANESE_EULA=eula_ja.txt\nENGLISH_EULA=eula_en.txt\n"
    "MODEL=PX-1\nCONDITION_NUM=1\n"
    "[CONDITION1]\nFILE_NUM=3\nRFM=fw_v210.rfm, fw_v200.rfm, fw_v150_long_name_for_layout.rfm\n"
    "[ERRSCRIPT]\nERR19_EN=Please select a firmware file\nERR19_JP=ファームウェアファイルを選択"
    "してください\nERR20_EN=%s will be written to the printer. Continue?\n"
    "ERR20_JP=%s をプリンタに書き込みます。よろしいですか?\n";

// Mixes an overlong line, Japanese text and many short clauses, so that wrapping, glyphs and
// vertical scrolling show up in one picture. Both licence files get this same text.
const char kLicence[] =
    "SOFTWARE LICENSE AGREEMENT\r\n\r\nThis firmware is licensed, not sold. A very long line to "
    "show that lines wrap at the width of the box because the box has no horizontal scroll "
    "bar.\r\n1. 本ソフトウェアの使用許諾契約 — 日本語の行も折り返されます。\r\n2. Second "
    "clause.\r\n3. Third clause.\r\n4. Fourth clause.\r\n5. Fifth clause.\r\n6. Sixth "
    "clause.\r\n7. Seventh clause.\r\n8. Eighth clause.\r\n9. Ninth clause.\r\n";

const char kReport[] =
    "Model: PX-1\r\nSerial SN000100: Ver. 1.50 -> Ver. 2.10 updated\r\nSerial SN000101: not "
    "ready (cover open or paper out), this line is long enough to wrap\r\n機種: PX-1 "
    "更新しました\r\n";

void WriteFile(const char* name, const char* text) {
    // Binary mode keeps the \r\n pairs of the samples as they are. The name is relative, so the
    // working directory must already be the scratch package.
    std::ofstream(name, std::ios::binary) << text;
}

// The widget as seen on screen, under a caption bar like a window frame's.
void Save(QWidget& widget, const QString& name) {
    // grab() renders the widget without its window frame, which is why the caption has to be
    // painted separately.
    const QPixmap client = widget.grab();
    const int barHeight = widget.fontMetrics().height() + 10;
    QImage image(client.width(), client.height() + barHeight, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before painting; the client picture
    // then covers the fill except for the bar.
    image.fill(QColor(60, 80, 120));
    QPainter painter(&image);
    painter.setFont(widget.font());
    painter.setPen(Qt::white);
    painter.drawText(QRect(6, 0, client.width() - 12, barHeight), Qt::AlignVCenter,
                     widget.windowTitle());
    painter.drawPixmap(0, barHeight, client);
    // Painting has to be finished before the image is saved below.
    painter.end();
    const QString path = outputDir.filePath(name + QStringLiteral(".png"));
    // The printed size is the client area alone. With a font height of 13 the bar takes 23 pixels,
    // so a 383 x 170 dialog is reported as such but saved as 383 x 193.
    std::printf("%s: %dx%d \"%s\"\n", qPrintable(path), client.width(), client.height(),
                qPrintable(widget.windowTitle()));
    image.save(path);
}

// Runs a modal dialog; once it is up, act on it (save pictures, close it).
int WhenShown(const std::function<int()>& run, std::function<void(QWidget&)> act) {
    // run() blocks in the dialog's own event loop, so the action has to come from a timer that
    // fires inside that loop and is started beforehand.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before acting, because act may open another modal dialog whose event loop would
        // otherwise fire this timer again and act on the wrong window.
        poll->stop();
        // Deletion is deferred since this lambda, which holds act, belongs to the timer and is
        // still running.
        poll->deleteLater();
        act(*modal);
    });
    poll->start(20);
    // Returns only once the dialog ends, so act has to close it.
    return run();
}

bool IsJapanese() { return QLocale::system().language() == QLocale::Japanese; }

// The main window's class belongs to the application; its template is shown
// here with the builder alone, once during a transfer and once at the end.
void RenderMainWindow() {
    QDialog window;
    const res::BuiltDialog built = res::BuildDialog(*res::FindTemplate(res::kMainDialog), window);
    // These casts are unchecked and rely on the builder creating exactly these widget classes for
    // the three ids.
    auto* text = static_cast<QLabel*>(built.Control(res::kIdStatusText));
    auto* icon = static_cast<QLabel*>(built.Control(res::kIdStatusIcon));
    auto* bar = static_cast<QProgressBar*>(built.Control(res::kIdProgress));
    // The template carries Japanese button captions, so they are replaced for other languages.
    if (!IsJapanese()) {
        static_cast<QPushButton*>(built.Control(res::kIdOk))->setText(QStringLiteral("Exit"));
        static_cast<QPushButton*>(built.Control(res::kIdDetail))->setText(QStringLiteral("Detail"));
    }
    const QIcon info = window.style()->standardIcon(QStyle::SP_MessageBoxInformation);
    icon->setPixmap(info.pixmap(icon->size()));
    bar->setValue(40);
    // The transfer text sits below the bar, pushed down by four line feeds.
    text->setText(QStringLiteral("\n\n\n\n") + (IsJapanese()
                                                    ? QStringLiteral("Ver. 2.10 を転送しています。")
                                                    : QStringLiteral("Transferring Ver. 2.10.")));
    window.show();
    Save(window, QStringLiteral("template102-transfer"));

    // The same window is reused for the second picture, so what the transfer state left behind
    // must be hidden or overwritten.
    bar->hide();
    const QIcon warning = window.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    icon->setPixmap(warning.pixmap(icon->size()));
    text->setText(IsJapanese()
                      ? QStringLiteral("プリンタが見つかりません。\nプリンタの電源とUSBケーブルの"
                                       "接続を確認してから、もう一度実行してください。")
                      : QStringLiteral("No printer was found.\nCheck that the printer is on and "
                                       "its USB cable is connected, then run the update again."));
    Save(window, QStringLiteral("template102-message"));
}

void RenderEula(int templateId) {
    // The licence file name is relative and resolves inside the scratch package.
    CEula eula(nullptr, templateId, "USBRefirm PX-1",
               templateId == res::kEulaJapanese ? "eula_ja.txt" : "eula_en.txt");
    WhenShown([&] { return eula.DoModal(); },
              [templateId](QWidget& shown) {
                  Save(shown, QStringLiteral("template%1").arg(templateId));
                  // Ends DoModal(), which lets WhenShown() return.
                  static_cast<QDialog&>(shown).reject();
              });
}

void RenderFileSelect(int templateId) {
    CFileSelect fileSelect(nullptr, templateId, 0);
    WhenShown([&] { return fileSelect.DoModal(); },
              [templateId](QWidget& shown) {
                  Save(shown, QStringLiteral("template%1").arg(templateId));
                  // The builder names a widget "control" plus its id, so this finds the button
                  // with id 1.
                  auto* ok = shown.findChild<QPushButton*>(QStringLiteral("control1"));
                  // Nested use: click() opens the confirmation box and does not return until it is
                  // dismissed, so a second poll is started first to picture the box and cancel it.
                  // Only then can the file dialog below be closed.
                  WhenShown(
                      [ok] {
                          ok->click();
                          // click() has no result; the value merely satisfies the signature and is
                          // ignored.
                          return 0;
                      },
                      [templateId](QWidget& box) {
                          Save(box, QStringLiteral("template%1-confirmation").arg(templateId));
                          static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click();
                      });
                  static_cast<QDialog&>(shown).reject();
              });
}

void RenderDetailResult() {
    CDetailResult detail(nullptr, kReport);
    WhenShown([&] { return detail.DoModal(); },
              [](QWidget& shown) {
                  Save(shown, QStringLiteral("template132"));
                  static_cast<QDialog&>(shown).reject();
              });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Checked after QApplication is built, because that removes Qt's own options, such as
    // -platform, from argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    outputDir = QDir(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    // Creates the folder itself along with missing parents, and succeeds if it already exists.
    if (!outputDir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create the output folder %s\n", argv[1]);
        return 1;
    }
    // Deleted with its contents when main() returns, so it has to outlive the render calls.
    QTemporaryDir package;
    if (!package.isValid() || !QDir::setCurrent(package.path())) {
        std::fprintf(stderr, "cannot create a scratch package folder\n");
        return 1;
    }
    // The files must exist before the dialogs that read them are opened.
    WriteFile("Refirm.ini", kIni);
    WriteFile("eula_en.txt", kLicence);
    WriteFile("eula_ja.txt", kLicence);
    RenderMainWindow();
    // Both layouts in every language: the texts from Refirm.ini follow the language.
    for (int templateId : {res::kEulaEnglish, res::kEulaJapanese}) RenderEula(templateId);
    for (int templateId : {res::kFileSelectEnglish, res::kFileSelectJapanese}) {
        RenderFileSelect(templateId);
    }
    RenderDetailResult();
    return 0;
}
