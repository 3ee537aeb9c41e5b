// Reading written files back with exiftool, where it is installed, as an
// outside check of what this program's own readers say.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zintavel::testing {

inline constexpr const char* kExiftoolPath = "/usr/bin/exiftool";

inline bool have_exiftool() {
    return ::access(kExiftoolPath, X_OK) == 0;
}

// exiftool's output for the given arguments and file (standard error too).
inline std::string exiftool_says(const std::string& args, const std::filesystem::path& file) {
    const std::string cmd =
        std::string(kExiftoolPath) + " " + args + " '" + file.string() + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    ::pclose(p);
    return out;
}

// exiftool's "-S" lines as name to value; `args` may include "-m", which
// hides minor warnings.
inline std::map<std::string, std::string> exiftool_short(const std::string& args,
                                                         const std::filesystem::path& file) {
    std::map<std::string, std::string> tags;
    const std::string text = exiftool_says("-S " + args, file);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (const size_t colon = line.find(": "); colon != std::string::npos)
            tags[line.substr(0, colon)] = line.substr(colon + 2);
        at = end + 1;
    }
    return tags;
}

// The same with minor warnings hidden.
inline std::map<std::string, std::string> exiftool_tags(const std::string& args,
                                                        const std::filesystem::path& file) {
    return exiftool_short("-m " + args, file);
}

using ExiftoolTags = std::map<std::string, std::string>;

// exiftool's tags of many files in one run, as its start-up takes longer
// than reading a small file: per file (as named), "Group:Name" (the group
// family `groups` names) to value. `args` may ask for more ("-n", "-ee").
inline std::map<std::string, ExiftoolTags> exiftool_batch(
    const std::vector<std::filesystem::path>& files, const std::string& args,
    const std::string& groups = "-G1") {
    std::map<std::string, ExiftoolTags> out;
    if (files.empty()) return out;
    // The names go through a list file, so no command line grows too long.
    const auto list = std::filesystem::path(files.front()).concat(".list");
    {
        std::ofstream names(list);
        for (const auto& f : files)
            names << f.string() << "\n";
    }
    const std::string text = exiftool_says("-a -s " + groups + " " + args + " -@", list);
    std::filesystem::remove(list);
    ExiftoolTags* current = files.size() == 1 ? &out[files[0].string()] : nullptr;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("======== ")) {
            current = &out[line.substr(9)];
            continue;
        }
        // "[Group] Name   : value"
        const size_t close = line.find(']'), colon = line.find(": ");
        if (!current || !line.starts_with("[") || close == std::string::npos ||
            colon == std::string::npos || colon < close)
            continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        (*current)[line.substr(1, close - 1) + ":" + name] = line.substr(colon + 2);
    }
    return out;
}

// Each file's EXIF thumbnail, as exiftool extracts it, written beside it
// ("<file>.thumb.jpg") in one run; the files that have one, by file.
inline std::map<std::string, std::filesystem::path> exiftool_thumbnails(
    const std::vector<std::filesystem::path>& files) {
    std::map<std::string, std::filesystem::path> out;
    if (files.empty()) return out;
    const auto list = std::filesystem::path(files.front()).concat(".list");
    {
        std::ofstream names(list);
        for (const auto& f : files)
            names << f.string() << "\n";
    }
    exiftool_says("-q -b -W %d%f.%e.thumb.jpg -ThumbnailImage -@", list);
    std::filesystem::remove(list);
    for (const auto& f : files) {
        const auto thumb = std::filesystem::path(f).concat(".thumb.jpg");
        if (std::filesystem::exists(thumb)) out[f.string()] = thumb;
    }
    return out;
}

}  // namespace zintavel::testing
