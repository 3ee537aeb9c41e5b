// Reading written files back with exiftool, where it is installed, as an
// outside check of what this program's own readers say.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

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

}  // namespace zintavel::testing
