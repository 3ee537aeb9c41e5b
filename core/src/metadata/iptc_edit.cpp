#include "metadata/iptc_edit.hpp"

#include <algorithm>
#include <vector>

#include "image/jpeg_segments.hpp"

namespace zintavel::exif {

namespace {

constexpr uint16_t kIptcResource = 0x0404;
constexpr uint16_t kIptcDigest = 0x0425;

uint8_t at(std::string_view d, size_t i) {
    return static_cast<uint8_t>(d[i]);
}

void put_be(std::string& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Resource {
    std::string_view signature;  // "8BIM", or another program's
    uint16_t id;
    std::string_view name;  // the padded Pascal string as stored
    std::string_view data;
};

// Signatures other programs give their resources (ImageReady, PhotoDeluxe,
// ...), which exiftool reads past as it does.
bool is_foreign_signature(std::string_view s) {
    return s == "MeSa" || s == "PHUT" || s == "AgHg" || s == "DCSR";
}

// The resources of a block, in order, read as exiftool reads them: the walk
// stops at bytes that start no resource (padding) and at a resource that
// runs past the end. Nullopt when not even the first resource reads.
std::optional<std::vector<Resource>> parse_resources(std::string_view d) {
    std::vector<Resource> resources;
    size_t p = 0;
    while (d.size() - p >= 12) {
        const std::string_view signature = d.substr(p, 4);
        if (signature != "8BIM" && !is_foreign_signature(signature)) break;
        const uint16_t id = static_cast<uint16_t>(at(d, p + 4) << 8 | at(d, p + 5));
        size_t name_len = 1 + size_t{at(d, p + 6)};
        name_len += name_len & 1;
        if (d.size() - p - 6 < name_len + 4) break;
        const size_t q = p + 6 + name_len;
        const size_t size = size_t{at(d, q)} << 24 | size_t{at(d, q + 1)} << 16 |
                            size_t{at(d, q + 2)} << 8 | at(d, q + 3);
        if (d.size() - q - 4 < size) break;
        resources.push_back({signature, id, d.substr(p + 6, name_len), d.substr(q + 4, size)});
        p = q + 4 + size + (size & 1);
        if (p > d.size()) p = d.size();
    }
    if (resources.empty() && !d.empty()) return std::nullopt;
    return resources;
}

// Calls `each` with every well-formed dataset of the IPTC records and the
// bytes that hold it whole, as exiftool reads them: the walk stops at a byte
// that starts no dataset (padding or anything else) and at a dataset that
// runs past the end.
template <typename Each>
void walk_datasets(std::string_view d, Each&& each) {
    size_t p = 0;
    while (d.size() - p >= 5 && at(d, p) == 0x1C) {
        const uint8_t record = at(d, p + 1), dataset = at(d, p + 2);
        size_t len = size_t{at(d, p + 3)} << 8 | at(d, p + 4);
        size_t head = 5;
        if (len & 0x8000) {
            // Extended dataset: the low bits give the size of the length field.
            const size_t n = len & 0x7FFF;
            if (n == 0 || n > 4 || d.size() - p < 5 + n) break;
            len = 0;
            for (size_t i = 0; i < n; ++i)
                len = len << 8 | at(d, p + 5 + i);
            head += n;
        }
        if (d.size() - p - head < len) break;
        each(IptcDataset{record, dataset, d.substr(p + head, len)}, d.substr(p, head + len));
        p += head + len;
    }
}

}  // namespace

std::optional<std::string> remove_iptc_datasets(std::string_view d,
                                                const std::function<bool(uint8_t, uint8_t)>& drop,
                                                std::span<const uint16_t> drop_resources,
                                                const ResourceEdit& edit, bool keep_unread) {
    auto parsed = parse_resources(d);
    if (!parsed) return std::nullopt;
    struct Kept {
        Resource resource;
        std::string data;
        bool dropped = false;
    };
    std::vector<Kept> resources;
    for (const Resource& r : *parsed) {
        // What another program keeps under its own signature is not read.
        if (r.signature != "8BIM" && !keep_unread) continue;
        resources.push_back({r, std::string(r.data), false});
    }
    bool removed = false;
    for (Kept& r : resources) {
        if (r.resource.signature != "8BIM") continue;
        if (r.resource.id != kIptcResource) {
            if (auto changed = edit ? edit(r.resource.id, r.data) : std::nullopt) {
                r.data = std::move(*changed);
                r.dropped = r.data.empty();
            }
            continue;
        }
        std::string kept;
        bool removed_here = false;
        walk_datasets(r.resource.data, [&](const IptcDataset& ds, auto whole) {
            if (drop(ds.record, ds.dataset))
                removed_here = true;
            else
                kept.append(whole);
        });
        removed = removed || removed_here;
        // Bytes after the last dataset (padding, or what could not be
        // read) stay only where nothing is edited.
        if (keep_unread && !removed_here) continue;
        r.data = std::move(kept);
        r.dropped = r.data.empty();
    }
    std::string out;
    for (const Kept& r : resources) {
        const uint16_t id = r.resource.id;
        if (r.resource.signature == "8BIM") {
            if (removed && id == kIptcDigest) continue;
            if (std::find(drop_resources.begin(), drop_resources.end(), id) != drop_resources.end())
                continue;
        }
        if (r.dropped) continue;
        out += r.resource.signature;
        put_be(out, id, 2);
        out.append(r.resource.name);
        put_be(out, static_cast<uint32_t>(r.data.size()), 4);
        out += r.data;
        if (r.data.size() & 1) out.push_back('\0');
    }
    return out;
}

std::optional<std::string> remove_bare_iptc_datasets(
    std::string_view datasets, const std::function<bool(uint8_t, uint8_t)>& drop) {
    std::string kept;
    walk_datasets(datasets, [&](const IptcDataset& ds, std::string_view whole) {
        if (!drop(ds.record, ds.dataset)) kept.append(whole);
    });
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::optional<std::vector<IptcDataset>> read_iptc(std::string_view resources) {
    auto parsed = parse_resources(resources);
    if (!parsed) return std::nullopt;
    std::vector<IptcDataset> out;
    for (const Resource& r : *parsed)
        if (r.signature == "8BIM" && r.id == kIptcResource)
            walk_datasets(r.data, [&](const IptcDataset& ds, auto) { out.push_back(ds); });
    return out;
}

bool holds_resource(std::string_view resources, uint16_t id) {
    const auto parsed = parse_resources(resources);
    return parsed && std::any_of(parsed->begin(), parsed->end(), [&](const Resource& r) {
               return r.signature == "8BIM" && r.id == id;
           });
}

std::optional<std::string> bare_photoshop_thumbnail(std::string_view data) {
    constexpr size_t kHeader = 28, kCompressedSize = 20;
    if (data.size() <= kHeader || !data.substr(kHeader).starts_with("\xFF\xD8"))
        return std::nullopt;
    auto thumb = jpeg::bare(data.substr(kHeader));
    if (!thumb) return std::string();
    std::string out(data.substr(0, kCompressedSize));
    put_be(out, static_cast<uint32_t>(thumb->size()), 4);
    out.append(data.substr(kCompressedSize + 4, kHeader - kCompressedSize - 4));
    return out + *thumb;
}

std::string iptc_trailer_name(std::string_view trailer) {
    // AXS File Concatenation Protocol ("AXS!" big-endian, "AXS*" little)
    // and FotoWare's FotoStation records, both of which carry IPTC.
    if (trailer.starts_with("AXS!") || trailer.starts_with("AXS*")) return "AFCP trailer";
    if (trailer.starts_with("\xA1\xB2\xC3\xD4")) return "FotoStation trailer";
    return {};
}

}  // namespace zintavel::exif
