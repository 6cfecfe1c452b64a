// SPDX-License-Identifier: MIT
#pragma once
// Test helpers for package files: a scratch folder removed after the test, and
// guards that put the working directory and locale variables back as they were.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TestSystem.h"

namespace packagetest {

// A fresh folder of its own for each test, so tests may run side by side.
class ScratchDir {
public:
    ScratchDir() {
#ifdef USBREFIRM_TEST_TMPDIR
        const std::filesystem::path parent = USBREFIRM_TEST_TMPDIR;
#else
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
#endif
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "package-XXXXXX").string();
        if (MakeTemporaryDirectory(pattern)) {
            m_path = pattern;
        }
    }
    ~ScratchDir() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes bytes exactly as given (no line-end translation); creates folders.
    std::filesystem::path Write(const std::string& relative, std::string_view bytes) const {
        // The name is UTF-8, also where the system's narrow paths are not.
        const std::filesystem::path file = m_path / std::u8string(relative.begin(), relative.end());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path m_path;
};

// Changes the working directory for one scope.
class WorkingDirGuard {
public:
    explicit WorkingDirGuard(const std::filesystem::path& directory)
        : m_saved(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~WorkingDirGuard() {
        std::error_code error;
        std::filesystem::current_path(m_saved, error);
    }
    WorkingDirGuard(const WorkingDirGuard&) = delete;
    WorkingDirGuard& operator=(const WorkingDirGuard&) = delete;

private:
    std::filesystem::path m_saved;
};

// Sets (or, with nullopt, removes) environment variables for one scope.
class EnvGuard {
public:
    using Setting = std::pair<const char*, std::optional<std::string>>;

    explicit EnvGuard(std::initializer_list<Setting> settings) {
        for (const auto& [name, value] : settings) {
            const char* old = getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Apply(name, value);
        }
    }
    ~EnvGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            Apply(it->first, it->second);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    // Only LANG decides: LC_ALL and LC_MESSAGES are removed.
    static EnvGuard Lang(const std::string& lang) {
        return EnvGuard({{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", lang}});
    }

private:
    static void Apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            SetEnvironment(name, *value);
        } else {
            UnsetEnvironment(name);
        }
    }

    std::vector<Setting> m_saved;
};

}  // namespace packagetest
