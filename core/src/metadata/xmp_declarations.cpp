/*
 * Tells whether XMP that declares data beside the main picture should go, given which of the video
 * and gain map an output lacks: top-level properties are matched by namespace and name prefix, and
 * container directory item fields by namespace, field and value.
 */
#include "metadata/xmp_declarations.hpp"

namespace zintavel {

namespace {

constexpr std::string_view kNsGCamera = "http://ns.google.com/photos/1.0/camera/";
constexpr std::string_view kNsContainer = "http://ns.google.com/photos/1.0/container/";
constexpr std::string_view kNsItem = "http://ns.google.com/photos/1.0/container/item/";
constexpr std::string_view kNsHdrGainMap = "http://ns.adobe.com/hdr-gain-map/1.0/";

}  // namespace

bool declares_missing(const NotCarried& gone, std::string_view ns, std::string_view name) {
    // MotionPhoto, MotionPhotoVersion, MotionPhotoPresentationTimestampUs,
    // and the older MicroVideo, MicroVideoOffset and the like.
    if (gone.video && ns == kNsGCamera &&
        (name.starts_with("MotionPhoto") || name.starts_with("MicroVideo")))
        return true;
    // Every property of the gain map namespace goes, whatever its name.
    if (gone.gain_map && ns == kNsHdrGainMap) return true;
    // With neither, the directory would list the main picture alone.
    return gone.video && gone.gain_map && ns == kNsContainer && name == "Directory";
}

bool item_declares_missing(const NotCarried& gone, std::string_view ns, std::string_view name,
                           std::string_view value) {
    // Item fields outside the item namespace never remove their item.
    if (ns != kNsItem) return false;
    if (name == "Semantic")
        return (gone.video && value == "MotionPhoto") || (gone.gain_map && value == "GainMap");
    // A Mime only matters when the video is gone: "video/mp4" removes the item, "image/jpeg" keeps
    // it.
    return name == "Mime" && gone.video && value.starts_with("video/");
}

}  // namespace zintavel
