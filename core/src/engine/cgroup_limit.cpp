#include "engine/cgroup_limit.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_io.hpp"

namespace zintavel::memory {

namespace {

namespace fs = std::filesystem;

std::string read_small(const fs::path& path, uint64_t max_bytes) {
    auto text = storage::read_file(path, max_bytes);
    return text ? std::move(*text) : std::string();
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1)
        out.emplace_back(text.substr(start, at - start));
    out.emplace_back(text.substr(start));
    return out;
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// Mount points escape blanks and backslashes as a backslash and three octal digits.
std::string unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
            is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A limit file's value; nothing for "max", v1's "unlimited" (2^63 rounded
// down to a page), 0, a missing file or anything unreadable.
std::optional<uint64_t> limit_in(const fs::path& file) {
    std::string text = read_small(file, 4096);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (v == 0 || v >= (uint64_t{1} << 62)) return std::nullopt;
    return v;
}

// Where `group` (a path in its hierarchy) lies under a mount of that
// hierarchy whose root is `mount_root`; nothing for a group above the mount
// (a process outside a namespace's tree).
std::optional<fs::path> group_folder(const fs::path& mount_point, const std::string& mount_root,
                                     const std::string& group) {
    std::string rel = "/";
    if (mount_root == "/")
        rel = group;
    else if (group.starts_with(mount_root + "/"))
        rel = group.substr(mount_root.size());
    // Otherwise the mount shows the group itself, as a container sees its own.
    fs::path folder = mount_point;
    for (const auto& part : fs::path(rel).relative_path()) {
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") folder /= part;
    }
    return folder;
}

// The groups the process belongs to: the unified (v2) tree's ("0::/path")
// and v1's memory controller's ("N:memory,...:/path").
struct Membership {
    std::optional<std::string> unified, v1_memory;
};

Membership read_membership(const fs::path& file) {
    Membership m;
    for (const std::string& line : split(read_small(file, 1 << 16), '\n')) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) m.unified = group;
        for (const std::string& c : split(controllers, ','))
            if (c == "memory") m.v1_memory = group;
    }
    return m;
}

}  // namespace

std::optional<uint64_t> cgroup_memory_limit(const CgroupFiles& files) {
    const Membership member = read_membership(files.membership);
    std::optional<uint64_t> smallest;
    const auto take = [&](const fs::path& file) {
        if (auto v = limit_in(file)) smallest = std::min(smallest.value_or(*v), *v);
    };
    // Each line: id parent major:minor root mount-point options [tags...] -
    // type source super-options.
    for (const std::string& line : split(read_small(files.mounts, 4 << 20), '\n')) {
        const std::vector<std::string> f = split(line, ' ');
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (dash - f.begin() < 6 || f.end() - dash < 4) continue;
        const std::vector<std::string> options = split(dash[3], ',');
        const bool v2 = dash[1] == "cgroup2" && member.unified;
        const bool v1 = dash[1] == "cgroup" && member.v1_memory &&
                        std::find(options.begin(), options.end(), "memory") != options.end();
        if (!v2 && !v1) continue;
        const fs::path mount_point = fs::path(unescape(f[4])).lexically_normal();
        const auto folder =
            group_folder(mount_point, unescape(f[3]), v2 ? *member.unified : *member.v1_memory);
        if (!folder) continue;
        // A limit on a group above holds for the groups below it too.
        for (fs::path at = *folder;; at = at.parent_path()) {
            const fs::path real = files.root / at.relative_path();
            if (v2) {
                take(real / "memory.max");
                take(real / "memory.high");
            } else {
                take(real / "memory.limit_in_bytes");
            }
            if (at == mount_point || !at.has_relative_path()) break;
        }
    }
    return smallest;
}

}  // namespace zintavel::memory
