#include "records/job.hpp"

#include <string>
#include <string_view>

#include "base/text.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// The components of a path as the prefix test sees them: the root, then
// each non-empty part. Repeated and trailing slashes add nothing and "."
// parts are dropped, except a leading "." of a relative path.
std::vector<std::string_view> components(const fs::path& path) {
    std::string_view s = path.native();
    std::vector<std::string_view> out;
    size_t i = 0;
    if (!s.empty() && s[0] == '/') {
        out.push_back("/");
        while (i < s.size() && s[i] == '/')
            ++i;
    }
    bool first = true;
    while (i < s.size()) {
        size_t end = s.find('/', i);
        if (end == std::string_view::npos) end = s.size();
        std::string_view part = s.substr(i, end - i);
        if (!part.empty() && (part != "." || (first && out.empty()))) out.push_back(part);
        if (!part.empty()) first = false;
        i = end + 1;
    }
    return out;
}

// The file name: the last component when it is an ordinary name.
std::optional<std::string_view> file_name(const std::vector<std::string_view>& parts) {
    if (parts.empty()) return std::nullopt;
    std::string_view last = parts.back();
    if (last == "/" || last == "." || last == "..") return std::nullopt;
    return last;
}

}  // namespace

fs::path ProcessingJob::output_path_for(const ImageSource& source,
                                        std::optional<ImageFormat> format) const {
    const auto parts = components(source.path);
    const auto name = file_name(parts);

    std::string stem = "output";
    std::optional<std::string_view> source_ext;
    if (name) {
        const size_t dot = name->rfind('.');
        const bool has_ext = dot != std::string_view::npos && dot != 0;
        const std::string_view s = has_ext ? name->substr(0, dot) : *name;
        if (is_valid_utf8(s)) stem = std::string(s);
        if (has_ext) source_ext = name->substr(dot + 1);
    }
    std::string ext;
    if (format)
        ext = std::string(format->extension());
    else if (source_ext && is_valid_utf8(*source_ext))
        ext = std::string(*source_ext);
    else
        ext = "bin";
    const std::string file = stem + "." + ext;

    if (preserve_directory_structure) {
        const auto base = components(input_dir);
        bool prefix = base.size() <= parts.size();
        for (size_t i = 0; prefix && i < base.size(); ++i)
            prefix = base[i] == parts[i];
        // The folders between input_dir and the file. A rest that climbs out
        // with ".." or restarts at the root would leave the output folder.
        if (prefix && parts.size() >= base.size() + 2) {
            fs::path rel;
            bool inside = true;
            for (size_t i = base.size(); i + 1 < parts.size(); ++i) {
                if (parts[i] == ".." || parts[i] == "/") inside = false;
                rel /= fs::path(parts[i]);
            }
            if (inside) return output_dir / rel / file;
        }
    }
    return output_dir / file;
}

}  // namespace zintavel
