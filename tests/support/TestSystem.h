// SPDX-License-Identifier: MIT
#pragma once
// The few system calls the tests' helpers make, on Linux and on Windows
// (where the tests run under wine): environment variables, a fresh private
// folder and the process id.

#include <stdlib.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>

#include <random>
#else
#include <unistd.h>
#endif

namespace packagetest {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

// Makes a new folder named pattern with its trailing "XXXXXX" replaced, as
// mkdtemp does; false when none could be made.
inline bool MakeTemporaryDirectory(std::string& pattern) {
#ifdef _WIN32
    static std::mt19937 random{std::random_device{}() ^ static_cast<unsigned>(_getpid())};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t stem = pattern.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = stem; i < pattern.size(); ++i) pattern[i] = kLetters[random() % 36];
        std::error_code error;
        if (std::filesystem::create_directory(pattern, error)) return true;
    }
    return false;
#else
    return mkdtemp(pattern.data()) != nullptr;
#endif
}

inline int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace packagetest
