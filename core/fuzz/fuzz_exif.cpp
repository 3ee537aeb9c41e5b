// Parses arbitrary bytes as an EXIF block, as each container and as an XMP
// packet; whatever parses must serialise, reparse to the same tags and
// serialise identically, rewritten containers must hold the new block and a
// packet split for extended XMP must join back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/exif_block.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/xmp_edit.hpp"
#include "metadata/xmp_extended.hpp"

using namespace zintavel::exif;

namespace {

void check_block(std::string_view bytes) {
    auto block = parse_block(bytes);
    if (!block) return;
    // The first write normalises (duplicates and empty directories go);
    // from then on writing and reading are exact inverses.
    const std::string once = serialise_block(*block);
    auto again = parse_block(once);
    if (!again) std::abort();
    for (const Tag& t : again->tags)
        if (!block->find(t.number)) std::abort();
    const std::string twice = serialise_block(*again);
    if (twice != once) std::abort();
    auto third = parse_block(twice);
    if (!third || third->tags != again->tags) std::abort();
    if (const Tag* o = again->find(kTagOrientation)) (void)again->u16(*o);
    // Edits in place keep the size, and what they leave parses.
    InPlaceEdit e;
    e.remove = {kTagGpsLink, kTagMakerNote, 0x010F};
    e.orientation = 1;
    e.drop_thumbnail = true;
    e.dpi = bytes.size() & 1 ? 300 : 0;
    e.width = e.height = bytes.size() & 2 ? 70000 : 0;
    // Containers inside the block and its thumbnail shrink where they lie.
    e.edit_carried = [](uint16_t, std::string_view v) -> std::optional<std::string> {
        if (v.size() & 1) return std::nullopt;
        return std::string(v.substr(0, v.size() / 2));
    };
    e.edit_thumbnail = [](std::string_view jpeg) -> std::optional<std::string> {
        if (jpeg.empty()) return std::nullopt;
        return std::string(jpeg.substr(1));
    };
    if (auto edited = edit_in_place(bytes, e)) {
        if (edited->size() != bytes.size() || !parse_block(*edited)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_block(bytes);
    // Editing an XMP packet twice changes nothing more than editing it once.
    const auto gps = [](std::string_view ns, std::string_view name) {
        return ns == "http://ns.adobe.com/exif/1.0/" && name.starts_with("GPS");
    };
    const auto remove_gps = [&](std::string_view ns, std::string_view name) {
        return gps(ns, name) ? XmpChange{XmpChange::Kind::Remove, {}} : XmpChange{};
    };
    const auto when = [](std::string_view, std::string_view name) { return name == "when"; };
    if (auto once = edit_xmp_properties(bytes, remove_gps, when)) {
        auto twice = edit_xmp_properties(*once, remove_gps, when);
        if (!twice || *twice != *once) std::abort();
    }
    // A packet split for extended XMP fits and joins back.
    if (auto split = split_xmp(bytes, bytes.size() / 2)) {
        if (split->standard.size() > bytes.size() / 2) std::abort();
        if (!split->extended.empty() && !join_extended_xmp(split->standard, split->extended))
            std::abort();
    }
    for (Container c : {Container::Jpeg, Container::Png, Container::WebP}) {
        if (auto raw = find_exif(bytes, c)) check_block(*raw);
        (void)find_xmp(bytes, c);
        Rewrite r;
        r.exif = serialise_block(
            Block{ByteOrder::Big,
                  {{kTagOrientation, kTypeShort, 1, std::string("\0\6", 2), Ifd::Primary}}});
        r.xmp = "";
        r.drop_iptc = true;
        r.drop_other = (size & 1) != 0;
        if (auto out = rewrite(bytes, c, r)) {
            auto raw = find_exif(*out, c);
            if (!raw || *raw != *r.exif) std::abort();
        }
        (void)find_iptc(bytes, c);
        // Selective edits reach every block and each image after the first.
        Rewrite edit;
        edit.edit_exif = [](std::string_view raw) {
            return edit_in_place(raw, InPlaceEdit{.remove = {kTagGpsLink}}).value_or("");
        };
        edit.edit_xmp = [&](std::string_view packet) { return remove_xmp_properties(packet, gps); };
        edit.drop_iptc_datasets = {90};
        edit.edit_trailer = true;
        edit.drop_vendor = (size & 2) != 0;
        std::vector<std::string> vendors;
        (void)rewrite(bytes, c, edit, &vendors);
    }
    return 0;
}
