// JSON forms of the operation settings, as they appear inside preset files:
// variants by name ("Cw90", {"ByWidth": 1200}), fields by key in
// declaration order.
#pragma once

#include "json/record.hpp"
#include "json/types.hpp"
#include "records/operation_settings.hpp"

namespace zintavel::json {

// Both keys are required, so a size missing its width or height fails to read instead of taking 0.
template <>
struct Codec<Dimensions> : Record<Dimensions> {
    static constexpr std::string_view name = "struct Dimensions";
    static constexpr auto fields = std::make_tuple(required("width", &Dimensions::width),
                                                   required("height", &Dimensions::height));
};

template <>
struct Codec<ResizeConfig::FitInBox> : Record<ResizeConfig::FitInBox> {
    using T = ResizeConfig::FitInBox;
    static constexpr std::string_view name = "struct variant ResizeConfig::FitInBox";
    static constexpr auto fields =
        std::make_tuple(required("max", &T::max), required("allow_upscale", &T::allow_upscale));
};

// max_side is defaulted, so a Percent written without it reads as 0, meaning no limit; width and
// height must be present.
template <>
struct Codec<ResizeConfig::Percent> : Record<ResizeConfig::Percent> {
    using T = ResizeConfig::Percent;
    static constexpr std::string_view name = "struct variant ResizeConfig::Percent";
    static constexpr auto fields =
        std::make_tuple(required("width", &T::width), required("height", &T::height),
                        defaulted("max_side", &T::max_side));
};

// ByWidth, ByHeight and Exact are newtype variants: their one field is the whole value, as in
// {"ByWidth": 1200} or {"Exact": {"width": 800, "height": 600}}. FitInBox and Percent carry an
// object of their named fields.
template <>
struct Codec<ResizeConfig> : TaggedUnion<ResizeConfig> {
    using T = ResizeConfig;
    static constexpr auto variants = std::make_tuple(
        newtype_variant("ByWidth", &T::ByWidth::width),
        newtype_variant("ByHeight", &T::ByHeight::height), struct_variant<T::FitInBox>("FitInBox"),
        newtype_variant("Exact", &T::Exact::size), struct_variant<T::Percent>("Percent"));
};

template <>
struct Codec<Rotation> : Enum<Rotation> {};

template <>
struct Codec<Flip> : Enum<Flip> {};

// A pair of the mapping is a two-element array, `from` first.
template <>
struct Codec<ConvertConfig::FormatPair> {
    using T = ConvertConfig::FormatPair;
    // Reads exactly two elements, the first into `from` and the second into `to`. The string
    // describes the expected shape for read_fixed.
    static bool read(Reader& r, T& out) {
        return detail::read_fixed(
            r, "a tuple of size 2", [&] { return Codec<ImageFormat>::read(r, out.from); },
            [&] { return Codec<ImageFormat>::read(r, out.to); });
    }
    // Writes the same order read expects, [from, to], so a written pair reads back unchanged.
    static void write(Writer& w, const T& v) {
        w.begin_array();
        w.element();
        Codec<ImageFormat>::write(w, v.from);
        w.element();
        Codec<ImageFormat>::write(w, v.to);
        w.end_array();
    }
};

template <>
struct Codec<ConvertConfig> : TaggedUnion<ConvertConfig> {
    using T = ConvertConfig;
    // KeepOriginal carries no payload. FormatMapping writes its pairs vector directly as an array
    // of two-element arrays, in list order, which matters because the first matching `from` wins.
    static constexpr auto variants =
        std::make_tuple(unit_variant<T::KeepOriginal>("KeepOriginal"),
                        newtype_variant("SingleFormat", &T::SingleFormat::format),
                        newtype_variant("FormatMapping", &T::FormatMapping::pairs));
};

template <>
struct Codec<CompressConfig::Custom> : Record<CompressConfig::Custom> {
    using T = CompressConfig::Custom;
    static constexpr std::string_view name = "struct variant CompressConfig::Custom";
    // Every key is optional. A key left out gives an empty field, which means that format's
    // default. For example, {"jpeg_quality": 85} sets only the JPEG quality.
    static constexpr auto fields = std::make_tuple(
        optional("jpeg_quality", &T::jpeg_quality), optional("png_level", &T::png_level),
        optional("webp_quality", &T::webp_quality), optional("avif_quality", &T::avif_quality));
};

template <>
struct Codec<CompressConfig> : TaggedUnion<CompressConfig> {
    using T = CompressConfig;
    static constexpr auto variants = std::make_tuple(newtype_variant("Preset", &T::Preset::level),
                                                     struct_variant<T::Custom>("Custom"));
};

template <>
struct Codec<MetadataConfig::Custom> : Record<MetadataConfig::Custom> {
    using T = MetadataConfig::Custom;
    static constexpr std::string_view name = "struct variant MetadataConfig::Custom";
    // All five flags are required, unlike the defaulted keys elsewhere. A Custom object missing
    // one fails to read instead of keeping that category.
    static constexpr auto fields = std::make_tuple(
        required("strip_gps", &T::strip_gps), required("strip_camera", &T::strip_camera),
        required("strip_software", &T::strip_software),
        required("strip_timestamps", &T::strip_timestamps),
        required("strip_copyright", &T::strip_copyright));
};

template <>
struct Codec<MetadataConfig> : TaggedUnion<MetadataConfig> {
    using T = MetadataConfig;
    // Three payload-free modes and a Custom object with the five flags.
    static constexpr auto variants =
        std::make_tuple(unit_variant<T::StripAll>("StripAll"), unit_variant<T::KeepAll>("KeepAll"),
                        unit_variant<T::Privacy>("Privacy"), struct_variant<T::Custom>("Custom"));
};

template <>
struct Codec<WatermarkPosition> : Enum<WatermarkPosition> {};

template <>
struct Codec<WatermarkRotation> : TaggedUnion<WatermarkRotation> {
    using T = WatermarkRotation;
    // Custom writes its degrees alone as the value, as in {"Custom": 30.0}. The other three carry
    // no payload.
    static constexpr auto variants = std::make_tuple(
        unit_variant<T::Degrees45>("Degrees45"), unit_variant<T::DegreesNeg45>("DegreesNeg45"),
        unit_variant<T::Degrees90>("Degrees90"), newtype_variant("Custom", &T::Custom::degrees));
};

template <>
struct Codec<WatermarkConfig::Text> : Record<WatermarkConfig::Text> {
    using T = WatermarkConfig::Text;
    static constexpr std::string_view name = "struct variant WatermarkConfig::Text";
    // font_family and rotation may be absent and then stay empty. Every other key is required even
    // though the struct has defaults, so a preset without font_size fails to read rather than
    // drawing at size 0.
    static constexpr auto fields =
        std::make_tuple(required("text", &T::text), required("position", &T::position),
                        required("font_size", &T::font_size), required("opacity", &T::opacity),
                        required("color", &T::color), optional("font_family", &T::font_family),
                        optional("rotation", &T::rotation), required("tiled", &T::tiled),
                        required("margin", &T::margin));
};

template <>
struct Codec<WatermarkConfig::Image> : Record<WatermarkConfig::Image> {
    using T = WatermarkConfig::Image;
    static constexpr std::string_view name = "struct variant WatermarkConfig::Image";
    // Same rule as Text: rotation is the only optional key.
    static constexpr auto fields =
        std::make_tuple(required("path", &T::path), required("position", &T::position),
                        required("opacity", &T::opacity), required("scale", &T::scale),
                        optional("rotation", &T::rotation), required("tiled", &T::tiled),
                        required("margin", &T::margin));
};

template <>
struct Codec<WatermarkConfig> : TaggedUnion<WatermarkConfig> {
    using T = WatermarkConfig;
    // The body of each variant is an object of its fields, as in {"Image": {"path": ..., ...}}.
    static constexpr auto variants =
        std::make_tuple(struct_variant<T::Text>("Text"), struct_variant<T::Image>("Image"));
};

// Seven required keys; the other five take the record's defaults.
template <>
struct Codec<RenameConfig> : Record<RenameConfig> {
    using T = RenameConfig;
    static constexpr std::string_view name = "struct RenameConfig";
    // The member template_ is stored under the key "template". counter_position, replace_spaces
    // and special_chars are plain numbers here, not option names. case_mode is required, while the
    // other rename codes fall back to the record's defaults.
    static constexpr auto fields = std::make_tuple(
        required("prefix", &T::prefix), required("suffix", &T::suffix),
        required("counter_start", &T::counter_start),
        required("counter_padding", &T::counter_padding),
        defaulted("counter_enabled", &T::counter_enabled),
        defaulted("counter_position", &T::counter_position), defaulted("template", &T::template_),
        required("case_mode", &T::case_mode), defaulted("replace_spaces", &T::replace_spaces),
        defaulted("special_chars", &T::special_chars), required("regex_find", &T::regex_find),
        required("regex_replace", &T::regex_replace));
};

}  // namespace zintavel::json
