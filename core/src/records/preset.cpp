/*
 * Gives Preset its JSON form, builds the nine built-in presets and turns any preset into a
 * processing job. Each built-in starts from the anonymous `builtin` helper, which fills the
 * display fields and clears `is_custom`, and then sets only the operations it performs; every
 * other operation stays absent. `to_job` copies those operations into a job and takes the AVIF
 * speed from the compression level when there is one. `to_json` and `from_json` both go through
 * the `Codec<Preset>` specialisation below, so reading and writing use the same thirteen keys.
 */
#include "records/preset.hpp"

#include "base/formats.hpp"
#include "records/operation_settings_json.hpp"

namespace zintavel {}  // namespace zintavel

namespace zintavel::json {

// Every key is optional and takes its value from the default preset.
template <>
struct Codec<Preset> : Record<Preset> {
    using T = Preset;
    static constexpr std::string_view name = "struct Preset";
    // All thirteen members of Preset appear here, and each key is spelled like its member.
    static constexpr auto fields =
        std::make_tuple(defaulted("name", &T::name), defaulted("description", &T::description),
                        defaulted("icon", &T::icon), defaulted("icon_color", &T::icon_color),
                        defaulted("is_custom", &T::is_custom), defaulted("resize", &T::resize),
                        defaulted("rotation", &T::rotation), defaulted("flip", &T::flip),
                        defaulted("convert", &T::convert), defaulted("compress", &T::compress),
                        defaulted("metadata", &T::metadata), defaulted("watermark", &T::watermark),
                        defaulted("rename", &T::rename));
};

}  // namespace zintavel::json

namespace zintavel {

namespace {

// Gives a built-in its display fields and leaves every operation absent for the caller to set.
Preset builtin(std::string name, std::string description, std::string icon,
               std::string icon_color) {
    Preset p;
    p.name = std::move(name);
    p.description = std::move(description);
    p.icon = std::move(icon);
    p.icon_color = std::move(icon_color);
    // Preset defaults `is_custom` to true, so a built-in must clear it here.
    p.is_custom = false;
    return p;
}

// Wraps a quality level as the `CompressConfig::Preset` alternative, which is the one `to_job`
// reads to pick the AVIF speed.
CompressConfig level(QualityPreset q) {
    return CompressConfig::Preset{q};
}

// A fit into a `w` by `h` box, with the second field of `FitInBox` left false.
ResizeConfig fit(uint32_t w, uint32_t h) {
    return ResizeConfig::FitInBox{{w, h}, false};
}

// The counter rename of the built-ins: counter after the suffix, from 1.
RenameConfig counter_rename(uint32_t padding) {
    // Every other RenameConfig field keeps its default; a caller may still set the template
    // afterwards, as Photographer Export does.
    RenameConfig r;
    r.counter_start = 1;
    r.counter_padding = padding;
    r.counter_enabled = true;
    r.counter_position = CounterPosition::AfterSuffix;
    return r;
}

}  // namespace

Preset Preset::builtin_blog_photos() {
    Preset p = builtin("Blog Photos", "Resize 1200px wide, JPEG quality High, strip all metadata",
                       "image-x-generic-symbolic", "accent");
    // A width of 1200 alone, unlike Social Media and Fediverse Ready, which fit into a box.
    p.resize = ResizeConfig::ByWidth{1200};
    p.compress = level(QualityPreset::High);
    p.metadata = MetadataConfig::StripAll{};
    return p;
}

Preset Preset::builtin_social_media() {
    Preset p = builtin("Social Media", "Resize to fit 1080x1080, compress Medium, strip metadata",
                       "system-users-symbolic", "success");
    p.resize = fit(1080, 1080);
    p.compress = level(QualityPreset::Medium);
    p.metadata = MetadataConfig::StripAll{};
    return p;
}

Preset Preset::builtin_web_optimization() {
    Preset p = builtin("Web Optimization", "Convert to WebP, compress High, sequential rename",
                       "web-browser-symbolic", "accent");
    p.convert = ConvertConfig::SingleFormat{ImageFormat::WebP};
    p.compress = level(QualityPreset::High);
    p.metadata = MetadataConfig::StripAll{};
    // A counter padded to 3 digits, starting at 1 and placed after the suffix.
    p.rename = counter_rename(3);
    return p;
}

Preset Preset::builtin_email_friendly() {
    Preset p = builtin("Email Friendly", "Resize 800px wide, JPEG quality Medium",
                       "mail-unread-symbolic", "warning");
    p.resize = ResizeConfig::ByWidth{800};
    p.compress = level(QualityPreset::Medium);
    p.metadata = MetadataConfig::StripAll{};
    return p;
}

Preset Preset::builtin_privacy_clean() {
    Preset p = builtin("Privacy Clean", "Strip all metadata, no other changes",
                       "security-high-symbolic", "error");
    p.metadata = MetadataConfig::StripAll{};
    return p;
}

Preset Preset::builtin_photographer_export() {
    Preset p = builtin("Photographer Export",
                       "Resize 2048px, compress High, privacy metadata, rename by date",
                       "camera-photo-symbolic", "success");
    p.resize = ResizeConfig::ByWidth{2048};
    p.compress = level(QualityPreset::High);
    // Privacy rather than StripAll, unlike the other stripping built-ins.
    p.metadata = MetadataConfig::Privacy{};
    p.rename = counter_rename(4);
    // Set after `counter_rename`, whose template it replaces; the `{counter:4}` width matches the
    // padding of 4 set just above.
    p.rename->template_ = "{exif_date}_{name}_{counter:4}";
    return p;
}

Preset Preset::builtin_archive_compress() {
    Preset p = builtin("Archive Compress", "Lossless compression, preserve metadata",
                       "folder-symbolic", "warning");
    // Maximum is the level the description calls lossless; metadata is kept whole.
    p.compress = level(QualityPreset::Maximum);
    p.metadata = MetadataConfig::KeepAll{};
    return p;
}

Preset Preset::builtin_fediverse_ready() {
    Preset p = builtin("Fediverse Ready",
                       "Resize 1920x1080, convert to WebP, compress High, strip metadata",
                       "network-server-symbolic", "accent");
    p.resize = fit(1920, 1080);
    p.convert = ConvertConfig::SingleFormat{ImageFormat::WebP};
    p.compress = level(QualityPreset::High);
    p.metadata = MetadataConfig::StripAll{};
    return p;
}

Preset Preset::builtin_print_ready() {
    Preset p = builtin("Print Ready", "Maximum quality, convert to PNG, keep all metadata",
                       "printer-symbolic", "success");
    p.convert = ConvertConfig::SingleFormat{ImageFormat::Png};
    p.compress = level(QualityPreset::Maximum);
    p.metadata = MetadataConfig::KeepAll{};
    return p;
}

// The order of this list is the display order, and each call runs every factory again.
std::vector<Preset> Preset::all_builtins() {
    return {builtin_blog_photos(),      builtin_social_media(),    builtin_web_optimization(),
            builtin_email_friendly(),   builtin_privacy_clean(),   builtin_photographer_export(),
            builtin_archive_compress(), builtin_fediverse_ready(), builtin_print_ready()};
}

// Copies each optional operation as it stands; an absent one stays absent in the job. The folders
// are taken as given, and no source files are added.
ProcessingJob Preset::to_job(const std::filesystem::path& input_dir,
                             const std::filesystem::path& output_dir) const {
    ProcessingJob job;
    job.input_dir = input_dir;
    job.output_dir = output_dir;
    job.resize = resize;
    job.rotation = rotation;
    job.flip = flip;
    job.convert = convert;
    job.compress = compress;
    job.metadata = metadata;
    // These two are copied through their own `clone()`, the others by plain assignment.
    if (watermark) job.watermark = watermark->clone();
    if (rename) job.rename = rename->clone();
    // The default speed stays unless compression is present and holds a quality level. For
    // example, Print Ready (Maximum) gets `level_effort(Maximum).avif_speed`, while Privacy Clean,
    // with no compression, keeps `kDefaultAvifSpeed`.
    job.avif_speed = kDefaultAvifSpeed;
    if (compress)
        if (const auto* p = compress->get_if<CompressConfig::Preset>())
            job.avif_speed = level_effort(p->level).avif_speed;
    return job;
}

std::expected<std::string, std::string> Preset::to_json() const {
    return json::to_json_text(*this);
}

// Because every key is defaulted, the text "{}" yields a preset with the default member values:
// `is_custom` true, the generic image icon and no operations.
std::expected<Preset, std::string> Preset::from_json(std::string_view text) {
    return json::from_json_text<Preset>(text);
}

}  // namespace zintavel
