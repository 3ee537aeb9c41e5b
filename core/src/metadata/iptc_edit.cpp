#include "metadata/iptc_edit.hpp"

#include <algorithm>
#include <vector>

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
    uint16_t id;
    std::string_view name;  // the padded Pascal string as stored
    std::string_view data;
};

// The resources of a block, in order; nullopt when one runs past the end.
std::optional<std::vector<Resource>> parse_resources(std::string_view d) {
    std::vector<Resource> resources;
    size_t p = 0;
    while (p < d.size()) {
        if (d.size() - p < 7 || d.substr(p, 4) != "8BIM") return std::nullopt;
        const uint16_t id = static_cast<uint16_t>(at(d, p + 4) << 8 | at(d, p + 5));
        size_t name_len = 1 + size_t{at(d, p + 6)};
        name_len += name_len & 1;
        if (d.size() - p - 6 < name_len + 4) return std::nullopt;
        const size_t q = p + 6 + name_len;
        const size_t size = size_t{at(d, q)} << 24 | size_t{at(d, q + 1)} << 16 |
                            size_t{at(d, q + 2)} << 8 | at(d, q + 3);
        if (d.size() - q - 4 < size) return std::nullopt;
        resources.push_back({id, d.substr(p + 6, name_len), d.substr(q + 4, size)});
        p = q + 4 + size + (size & 1);
        if (p > d.size()) p = d.size();
    }
    return resources;
}

// Calls `each` with every dataset of the IPTC records and the bytes that
// hold it whole; false when a dataset runs past the end.
template <typename Each>
bool walk_datasets(std::string_view d, Each&& each) {
    size_t p = 0;
    while (p < d.size()) {
        // Padding after the last dataset.
        if (at(d, p) != 0x1C) {
            for (; p < d.size(); ++p)
                if (at(d, p) != 0) return false;
            break;
        }
        if (d.size() - p < 5) return false;
        const uint8_t record = at(d, p + 1), dataset = at(d, p + 2);
        size_t len = size_t{at(d, p + 3)} << 8 | at(d, p + 4);
        size_t head = 5;
        if (len & 0x8000) {
            // Extended dataset: the low bits give the size of the length field.
            const size_t n = len & 0x7FFF;
            if (n == 0 || n > 4 || d.size() - p < 5 + n) return false;
            len = 0;
            for (size_t i = 0; i < n; ++i)
                len = len << 8 | at(d, p + 5 + i);
            head += n;
        }
        if (d.size() - p - head < len) return false;
        each(IptcDataset{record, dataset, d.substr(p + head, len)}, d.substr(p, head + len));
        p += head + len;
    }
    return true;
}

}  // namespace

std::optional<std::string> remove_iptc_datasets(std::string_view d,
                                                const std::function<bool(uint8_t, uint8_t)>& drop,
                                                std::span<const uint16_t> drop_resources,
                                                const ResourceEdit& edit) {
    auto parsed = parse_resources(d);
    if (!parsed) return std::nullopt;
    struct Kept {
        Resource resource;
        std::string data;
        bool dropped = false;
    };
    std::vector<Kept> resources;
    for (const Resource& r : *parsed)
        resources.push_back({r, std::string(r.data), false});
    bool removed = false;
    for (Kept& r : resources) {
        if (r.resource.id != kIptcResource) {
            if (auto changed = edit ? edit(r.resource.id, r.data) : std::nullopt) {
                r.data = std::move(*changed);
                r.dropped = r.data.empty();
            }
            continue;
        }
        std::string kept;
        const bool read = walk_datasets(r.resource.data, [&](const IptcDataset& ds, auto whole) {
            if (drop(ds.record, ds.dataset))
                removed = true;
            else
                kept.append(whole);
        });
        if (!read) return std::nullopt;
        r.data = std::move(kept);
        r.dropped = r.data.empty();
    }
    std::string out;
    for (const Kept& r : resources) {
        const uint16_t id = r.resource.id;
        if (removed && id == kIptcDigest) continue;
        if (std::find(drop_resources.begin(), drop_resources.end(), id) != drop_resources.end())
            continue;
        if (r.dropped) continue;
        out += "8BIM";
        put_be(out, id, 2);
        out.append(r.resource.name);
        put_be(out, static_cast<uint32_t>(r.data.size()), 4);
        out += r.data;
        if (r.data.size() & 1) out.push_back('\0');
    }
    return out;
}

std::optional<std::vector<IptcDataset>> read_iptc(std::string_view resources) {
    auto parsed = parse_resources(resources);
    if (!parsed) return std::nullopt;
    std::vector<IptcDataset> out;
    for (const Resource& r : *parsed) {
        if (r.id != kIptcResource) continue;
        if (!walk_datasets(r.data, [&](const IptcDataset& ds, auto) { out.push_back(ds); }))
            return std::nullopt;
    }
    return out;
}

bool holds_resource(std::string_view resources, uint16_t id) {
    const auto parsed = parse_resources(resources);
    return parsed && std::any_of(parsed->begin(), parsed->end(),
                                 [&](const Resource& r) { return r.id == id; });
}

}  // namespace zintavel::exif
