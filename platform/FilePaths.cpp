// SPDX-License-Identifier: MIT
#include "platform/FilePaths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Texts are UTF-8 inside the program; a path object holds the system's own
// form (on Windows UTF-16, which narrow strings would reach through the ANSI
// code page instead).
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The entry of directory whose name equals name without regard to case. When
// several do (a Linux folder may hold "FW" and "fw"), the first by byte order
// is taken, so the choice never depends on the directory's listing order.
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory,
                                                 const std::string& name) {
    std::error_code error;
    std::filesystem::directory_iterator entries(PathOf(directory), error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> matches;
    for (const auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
        std::string entryName = Utf8Of(entries->path().filename());
        if (EqualsIgnoreCase(entryName, name)) {
            matches.push_back(std::move(entryName));
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    return *std::min_element(matches.begin(), matches.end());
}

// Always one more "/", also after a root "/", as the package's paths are
// joined to the base directory by plain concatenation.
std::string WithFinalSlash(const std::string& directory) { return directory + "/"; }

std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> components;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = path.find('/', begin);
        components.push_back(path.substr(begin, slash - begin));
        if (slash == std::string::npos) {
            return components;
        }
        begin = slash + 1;
    }
}

// A package path is the base directory joined with a name. Where the working
// directory lies deeper than PATH_MAX (MAX_PATH on Windows), every absolute
// path into it fails, so the part inside it is taken relative to it instead.
std::string RelativeToWorkingDirectory(const std::string& path) {
    const std::optional<std::string> current = WorkingDirectory();
    if (!current) {
        return path;
    }
    // A path that begins with the absolute base directory is absolute too.
    const std::string base = WithFinalSlash(*current);
    if (!path.starts_with(base)) {
        return path;
    }
    const std::string inside = path.substr(base.size());
    return inside.empty() ? "." : inside;
}

}  // namespace

std::string BaseDirectory() {
    const std::optional<std::string> current = WorkingDirectory();
    return current ? WithFinalSlash(*current) : "./";
}

std::string ToNativeSeparators(const std::string& name) {
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::string FindPackageFile(const std::string& asked) {
    std::string path = RelativeToWorkingDirectory(asked);
    if (path.empty() || PathExists(path)) {
        return path;
    }
    const std::vector<std::string> components = SplitComponents(path);
    std::string found;  // the components so far, as they are on disk
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        std::string candidate = i == 0 ? component : found + "/" + component;
        if (component.empty() || component == "." || component == ".." || PathExists(candidate)) {
            found = std::move(candidate);
            continue;
        }
        const std::string directory = i == 0 ? "." : (found.empty() ? "/" : found);
        const std::optional<std::string> entry = FindEntryIgnoringCase(directory, component);
        if (!entry) {
            return path;
        }
        found = i == 0 ? *entry : found + "/" + *entry;
    }
    return found;
}

}  // namespace platform
