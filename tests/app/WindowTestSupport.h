// SPDX-License-Identifier: MIT
#pragma once
// Helpers for the main window's tests: a package folder with a Refirm.ini
// written by the test, a locale for one scope, and event processing while
// another thread drives the window.

#include <stdlib.h>

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/PackageScratch.h"

namespace windowtest {

// A fresh folder that is the working directory for one scope. With an ini
// text, the folder holds it as Refirm.ini.
class PackageDir {
public:
    explicit PackageDir(const std::optional<std::string>& ini) : m_cwd(m_scratch.Path()) {
        if (ini) m_scratch.Write("Refirm.ini", *ini);
    }

private:
    packagetest::ScratchDir m_scratch;
    packagetest::WorkingDirGuard m_cwd;
};

// A Refirm.ini that loads completely, with the given GUILEVEL line and
// [ERRSCRIPT] lines.
inline std::string MakeIni(const std::string& guiLevelLine, const std::string& messages = "") {
    return "[CONFIG]\r\nTITLE=Window test\r\nJAPANESE_EULA=ja.txt\r\nENGLISH_EULA=en.txt\r\n"
           "MODEL=PX-T1\r\n" +
           guiLevelLine + "\r\n[ERRSCRIPT]\r\n" + messages;
}

// LC_ALL set for one scope (the program's language follows it).
class LocaleGuard {
public:
    explicit LocaleGuard(const char* locale) {
        if (const char* old = getenv("LC_ALL")) m_saved = old;
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleGuard() {
        if (m_saved) {
            setenv("LC_ALL", m_saved->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::optional<std::string> m_saved;
};

// Keeps the GUI thread serving events until `done` says so.
inline void ProcessEventsUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// A control's text: a label's text or a button's caption.
inline std::string TextOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text().toStdString();
    }
    return control->property("text").toString().toStdString();
}

}  // namespace windowtest
