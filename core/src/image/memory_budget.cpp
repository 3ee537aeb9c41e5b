#include "image/memory_budget.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "storage/file_io.hpp"

namespace zintavel::memory {

namespace {

// Working memory beyond the image itself, per pixel and fixed, measured at
// the encoders' peaks (AVIF: aom at speed 6, 4:4:4, on noisy content, plus
// the RGBA copy it is fed; JPEG: mozjpeg's whole-image coefficients for
// progressive scans; PNG: the optimiser's candidate streams; GIF: RGBA copy,
// indices and the quantiser's tables).
struct Need {
    double per_pixel;
    uint64_t fixed;
};

Need encoder_need(ImageFormat format) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    switch (format) {
        case ImageFormat::Jpeg:
            return {7.0, 4 * MiB};
        case ImageFormat::Png:
            return {6.0, 4 * MiB};
        case ImageFormat::WebP:
            return {12.0, 8 * MiB};
        case ImageFormat::Avif:
            return {36.0, 24 * MiB};
        case ImageFormat::Gif:
            return {6.0, 8 * MiB};
        case ImageFormat::Tiff:
            return {8.0, 4 * MiB};
        case ImageFormat::Bmp:
            return {8.0, 1 * MiB};
    }
    return {36.0, 24 * MiB};
}

uint64_t pixels(Dimensions d) {
    return uint64_t{d.width} * d.height;
}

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

uint64_t decode_need(Dimensions size, PixelLayout layout) {
    return pixels(size) * static_cast<uint64_t>(bytes_per_pixel(layout));
}

uint64_t encode_need(Dimensions size, PixelLayout layout, ImageFormat format) {
    const Need n = encoder_need(format);
    return decode_need(size, layout) +
           static_cast<uint64_t>(n.per_pixel * static_cast<double>(pixels(size))) + n.fixed;
}

uint64_t estimated_peak_bytes(Dimensions source, PixelLayout decoded_layout, Dimensions output,
                              ImageFormat output_format) {
    // Operations build a new image from the previous one, so the decoded
    // picture and the one being made live together once.
    const uint64_t decoded = decode_need(source, decoded_layout);
    const uint64_t operations = decoded + decode_need(output, PixelLayout::Rgba8);
    const uint64_t encode = encode_need(output, PixelLayout::Rgba8, output_format);
    return std::max(operations, encode);
}

std::optional<ZintavelError> check_step_budget(uint64_t need, uint64_t budget,
                                               const char* operation, std::string_view what) {
    if (need <= budget) return std::nullopt;
    return ZintavelError::Processing{
        operation, fmt::format("{} needs about {} MiB, more than the {} MiB one image may use",
                               what, (need + (1 << 20) - 1) >> 20, budget >> 20)};
}

std::optional<ZintavelError> check_encode_budget(const Image& image, ImageFormat format,
                                                 uint64_t budget, const char* operation) {
    const Dimensions size{image.width(), image.height()};
    const uint64_t need = encode_need(size, image.layout(), format);
    if (need <= budget) return std::nullopt;
    std::string label(format.name());
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ZintavelError::Processing{
        operation,
        fmt::format("an image of {}x{} pixels needs about {} MiB to encode as {}, "
                    "more than the {} MiB one image may use",
                    size.width, size.height, (need + (1 << 20) - 1) >> 20, label, budget >> 20)};
}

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
