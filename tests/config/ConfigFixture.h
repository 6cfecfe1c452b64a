// SPDX-License-Identifier: MIT
#pragma once
// A package folder made the working directory for one test, with the
// Refirm.ini the test writes; CConfig objects are built inside it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/CConfig.h"
#include "tests/support/PackageScratch.h"

class ConfigFixture : public testing::Test {
protected:
    ConfigFixture() : m_cwd(m_scratch.Path()) {}

    void WriteIni(std::string_view text) const { m_scratch.Write("Refirm.ini", text); }

    // The base directory a CConfig built now gets.
    std::string BaseDir() const { return std::filesystem::current_path().string() + "/"; }

    // A loaded object over the given file.
    CConfig LoadedConfig(std::string_view text) const {
        WriteIni(text);
        CConfig config;
        config.Load();
        return config;
    }

    packagetest::ScratchDir m_scratch;
    packagetest::WorkingDirGuard m_cwd;
};

// The [CONFIG] lines every loadable package needs, followed by more.
inline std::string LoadableIni(std::string_view configLines, std::string_view moreSections = "") {
    return std::string(
               "[CONFIG]\nTITLE=Update\nJAPANESE_EULA=ja.txt\nENGLISH_EULA=en.txt\n"
               "MODEL=PX-1\n") +
           std::string(configLines) + std::string(moreSections);
}
