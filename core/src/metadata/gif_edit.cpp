#include "metadata/gif_edit.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zintavel::gif {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kComment = 0xFE, kApplication = 0xFF;
constexpr std::string_view kXmpId = "XMP DataXMP";
// Application extensions kept as they are: looping, and the colour profile.
constexpr std::array<std::string_view, 3> kKeptApplications = {"NETSCAPE2.0", "ANIMEXTS1.0",
                                                               "ICCRGBG1012"};
// After an XMP packet: a run of bytes that ends any walk over its data as
// sub-blocks at the extension's end.
constexpr size_t kXmpTrailer = 257;

uint8_t at(std::string_view d, size_t i) {
    return static_cast<uint8_t>(d[i]);
}

size_t table_size(uint8_t packed) {
    return (packed & 0x80) ? size_t{3} << ((packed & 7) + 1) : 0;
}

// The end of the sub-blocks starting at `i` (just after their terminator),
// or nullopt when they run past the file.
std::optional<size_t> skip_blocks(std::string_view d, size_t i) {
    for (;;) {
        if (i >= d.size()) return std::nullopt;
        const size_t n = at(d, i);
        ++i;
        if (n == 0) return i;
        if (n > d.size() - i) return std::nullopt;
        i += n;
    }
}

std::string xmp_extension(std::string_view packet) {
    std::string out{"\x21\xFF\x0B", 3};
    out += kXmpId;
    out += packet;
    out += '\x01';
    for (int b = 255; b >= 0; --b)
        out += static_cast<char>(b);
    out += '\0';
    return out;
}

}  // namespace

std::expected<Edited, std::string> edit_blocks(std::string_view d, const BlockRule& rule) {
    if (d.size() < 13 || !(d.starts_with("GIF87a") || d.starts_with("GIF89a")))
        return std::unexpected("not a GIF file");
    Edited out;
    size_t i = 13 + table_size(at(d, 10));
    if (i > d.size()) return std::unexpected("truncated GIF file");
    out.file.reserve(d.size());
    out.file.append(d.substr(0, i));
    for (;;) {
        if (i >= d.size()) return std::unexpected("truncated GIF file");
        const uint8_t intro = at(d, i);
        if (intro == kTrailer) {
            out.file += static_cast<char>(kTrailer);
            return out;
        }
        if (intro == kImage) {
            if (d.size() - i < 11) return std::unexpected("truncated GIF image");
            const size_t data = i + 10 + table_size(at(d, i + 9)) + 1;  // after the code size
            const auto end = data <= d.size() ? skip_blocks(d, data) : std::nullopt;
            if (!end) return std::unexpected("truncated GIF image");
            out.file.append(d.substr(i, *end - i));
            i = *end;
            continue;
        }
        if (intro != kExtension || d.size() - i < 2) return std::unexpected("unknown GIF block");
        const uint8_t label = at(d, i + 1);
        const auto end = skip_blocks(d, i + 2);
        if (!end) return std::unexpected("truncated GIF extension");
        const std::string_view block = d.substr(i, *end - i);
        i = *end;
        if (label == kComment) {
            if (!rule.drop_comments) out.file.append(block);
            continue;
        }
        if (label != kApplication) {
            // Frame timing and plain text belong to the picture.
            out.file.append(block);
            continue;
        }
        const std::string_view id =
            block.size() >= 14 && at(block, 2) == 11 ? block.substr(3, 11) : std::string_view();
        if (std::find(kKeptApplications.begin(), kKeptApplications.end(), id) !=
            kKeptApplications.end()) {
            out.file.append(block);
            continue;
        }
        if (id == kXmpId) {
            // The packet is stored raw, followed by its trailer and the
            // terminator.
            const std::string_view raw = block.substr(14);
            if (raw.size() < kXmpTrailer + 1 || !rule.edit_xmp) continue;
            const std::string_view packet = raw.substr(0, raw.size() - kXmpTrailer - 1);
            if (auto kept = rule.edit_xmp(packet); kept && !kept->empty())
                out.file += xmp_extension(*kept);
            continue;
        }
        std::string name = "application extension \"";
        for (char c : id.empty() ? std::string_view("?") : id)
            name += (c >= 0x20 && c < 0x7F) ? c : '?';
        name += '"';
        if (std::find(out.left_out.begin(), out.left_out.end(), name) == out.left_out.end())
            out.left_out.push_back(std::move(name));
    }
}

}  // namespace zintavel::gif
