// SPDX-License-Identifier: MIT
#include "fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace fuzz {

namespace {

std::string g_scratch;

void RemoveScratch() {
    std::error_code error;
    std::filesystem::remove_all(g_scratch, error);
}

}  // namespace

const std::string& ScratchDirectory() {
    static const bool made = [] {
        const char* parent = std::getenv("TMPDIR");
        std::string pattern =
            std::string(parent != nullptr && parent[0] == '/' ? parent : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        g_scratch = pattern;
        std::atexit(RemoveScratch);
        return true;
    }();
    static_cast<void>(made);
    return g_scratch;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzz
