/*
 * Lays the options of `process` over a ProcessingJob and parses their free-text values.
 * apply_options first handles resize, algorithm and output format, then calls one helper per
 * section: compression, metadata, transform, adjustments, watermark, rename and output. Most
 * sections leave the job's value, often a preset's, untouched when none of their options is given.
 * The resize algorithm and overwrite action are assigned on every call. Parsers return their error
 * text to the caller and write warnings straight to err.
 */
#include "process_job.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "args.hpp"
#include "base/formats.hpp"
#include "base/text.hpp"

namespace zintavel::cli {

namespace {

std::string quoted(std::string_view format_a, std::string_view value, std::string_view tail) {
    // Example: quoted("Invalid fit width: ", "12a", "\n") gives "Invalid fit width: '12a'\n".
    return std::string(format_a) + "'" + std::string(value) + "'" + std::string(tail);
}

// One or more decimal digits with an optional leading '+', at most 2^32 - 1.
std::optional<uint32_t> parse_u32(std::string_view s) {
    // Only one '+' is removed, so "+" alone becomes empty and yields none. A '-' is not a digit
    // and is rejected, while leading zeros pass ("007" gives 7).
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checked after every digit, so v stays at most 2^32 - 1 before the next multiply and
        // cannot overflow 64 bits. Example: "4294967296" is rejected at its last digit.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

// Strips ASCII whitespace from both ends. A piece made only of whitespace becomes empty, which
// callers skip.
std::string_view trim(std::string_view s) {
    const auto ws = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return s;
}

// Accepts any run of hex digits in either case; callers pass exactly two, so v is at most 255 and
// the cast loses nothing. Example: "8f" gives 143. An empty view gives 0.
std::optional<uint8_t> hex_pair(std::string_view s) {
    int v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + d;
    }
    return static_cast<uint8_t>(v);
}

void apply_compression(const ProcessArgs& a, ProcessingJob& job) {
    // Any per-format value builds a Custom config holding all four values, with absent ones left
    // unset, and --quality is then ignored. Otherwise a name from_option does not know becomes
    // Medium. With neither given, job.compress is kept.
    if (a.jpeg_quality || a.png_level || a.webp_quality || a.avif_quality) {
        CompressConfig::Custom c;
        c.jpeg_quality = a.jpeg_quality;
        c.png_level = a.png_level;
        if (a.webp_quality) c.webp_quality = static_cast<float>(*a.webp_quality);
        if (a.avif_quality) c.avif_quality = static_cast<float>(*a.avif_quality);
        job.compress = c;
    } else if (a.quality) {
        job.compress = CompressConfig::Preset{
            QualityPreset::from_option(*a.quality).value_or(QualityPreset::Medium)};
    }
    // These two apply on their own, whatever the branch above. progressive_jpeg can only switch
    // the setting on.
    if (a.avif_speed) job.avif_speed = *a.avif_speed;
    if (a.progressive_jpeg) job.progressive_jpeg = true;
}

void apply_metadata(const ProcessArgs& a, ProcessingJob& job) {
    // Order of precedence: --strip-metadata, then any single strip flag (all five flags copied
    // into Custom), then --metadata. An unknown --metadata name becomes Privacy.
    if (a.strip_metadata) {
        job.metadata = MetadataConfig::StripAll{};
    } else if (a.strip_gps || a.strip_camera || a.strip_software || a.strip_timestamps ||
               a.strip_copyright) {
        job.metadata = MetadataConfig::Custom{a.strip_gps, a.strip_camera, a.strip_software,
                                              a.strip_timestamps, a.strip_copyright};
    } else if (a.metadata) {
        job.metadata = MetadataConfig::from_option(*a.metadata)
                           .value_or(MetadataConfig(MetadataConfig::Privacy{}));
    }
}

void apply_transform(const ProcessArgs& a, ProcessingJob& job) {
    if (a.rotate) job.rotation = Rotation::from_option(*a.rotate).value_or(Rotation::None);
    if (a.flip) job.flip = Flip::from_option(*a.flip).value_or(Flip::None);
}

std::expected<void, std::string> apply_adjustments(const ProcessArgs& a, ProcessingJob& job) {
    // Any one option replaces the job's whole AdjustmentsConfig. Values not given become 0 or
    // false here and are not taken from the preset.
    const bool triggered = a.brightness || a.contrast || a.saturation || a.crop_aspect_ratio ||
                           a.canvas_padding || a.sharpen || a.grayscale || a.sepia ||
                           a.trim_whitespace;
    if (!triggered) return {};
    AdjustmentsConfig adj;
    const auto clamp = [](std::optional<int32_t> v) {
        // An absent value counts as 0. Example: brightness 150 becomes 100, and -250 becomes -100.
        // canvas_padding is not clamped.
        return std::clamp(v.value_or(0), -100, 100);
    };
    adj.brightness = clamp(a.brightness);
    adj.contrast = clamp(a.contrast);
    adj.saturation = clamp(a.saturation);
    adj.canvas_padding = a.canvas_padding.value_or(0);
    adj.sharpen = a.sharpen;
    adj.grayscale = a.grayscale;
    adj.sepia = a.sepia;
    adj.trim_whitespace = a.trim_whitespace;
    if (a.crop_aspect_ratio) {
        auto ratio = parse_aspect_ratio(*a.crop_aspect_ratio);
        // A bad ratio returns before job.adjustments is assigned, so the job keeps its earlier
        // adjustments.
        if (!ratio) return std::unexpected(ratio.error());
        adj.crop_aspect_ratio = *ratio;
    }
    job.adjustments = adj;
    return {};
}

std::expected<void, std::string> apply_watermark(const ProcessArgs& a, ProcessingJob& job,
                                                 std::ostream& err) {
    if (a.watermark && a.watermark_image)
        return std::unexpected(
            "Error: cannot use both --watermark (text) and --watermark-image at the same time\n");
    // Position defaults to BottomRight. The rotation is parsed before either branch, so a bad
    // --watermark-rotation is an error even when no watermark is given. With neither watermark
    // option, job.watermark is kept.
    const WatermarkPosition position = WatermarkPosition::from_option(a.watermark_position)
                                           .value_or(WatermarkPosition::BottomRight);
    auto rotation = parse_watermark_rotation(a.watermark_rotation);
    if (!rotation) return std::unexpected(rotation.error());
    if (a.watermark) {
        WatermarkConfig::Text t;
        t.text = *a.watermark;
        t.position = position;
        t.rotation = *rotation;
        t.font_size = a.watermark_font_size;
        t.opacity = a.watermark_opacity;
        // An invalid color only warns and falls back to opaque white; it does not fail the run.
        t.color = parse_color(a.watermark_color, err);
        t.font_family = a.watermark_font;
        t.tiled = a.watermark_tiled;
        t.margin = a.watermark_margin;
        job.watermark = t;
    } else if (a.watermark_image) {
        struct stat st;
        // stat follows links and checks only that the path resolves; the image is not opened here.
        if (::stat(a.watermark_image->c_str(), &st) != 0)
            return std::unexpected(
                "Watermark image not found: " + display_path(*a.watermark_image) + "\n");
        WatermarkConfig::Image img;
        img.path = *a.watermark_image;
        img.position = position;
        img.rotation = *rotation;
        img.opacity = a.watermark_opacity;
        img.scale = a.watermark_scale;
        img.tiled = a.watermark_tiled;
        img.margin = a.watermark_margin;
        job.watermark = img;
    }
    return {};
}

void apply_rename(const ProcessArgs& a, ProcessingJob& job, std::ostream& err) {
    const bool triggered = a.rename_prefix || a.rename_suffix || a.rename_template ||
                           a.rename_case || a.rename_spaces || a.rename_special_chars ||
                           a.rename_regex_find;
    // A default-constructed ProcessArgs supplies the counter defaults to compare against. A
    // position name from_option does not know counts as AfterSuffix and so does not trigger the
    // warning.
    if (!triggered) {
        // The counter options only number names another rename option
        // makes; changed alone, they would be ignored without a word.
        const ProcessArgs defaults;
        if (CounterPosition::from_option(a.rename_counter_position)
                    .value_or(CounterPosition::AfterSuffix) != CounterPosition::AfterSuffix ||
            a.rename_counter_start != defaults.rename_counter_start ||
            a.rename_counter_padding != defaults.rename_counter_padding)
            err << "Warning: the --rename-counter-* options number names only together with "
                   "another --rename-* option; alone they rename nothing\n";
        return;
    }
    // These checks only warn. Example: the template "photo" has neither '{' nor '.', so it gets
    // both warnings, while "photo.jpg" gets only the first.
    if (a.rename_template) {
        const std::string& t = *a.rename_template;
        if (a.rename_prefix || a.rename_suffix)
            err << "Warning: --rename-template overrides --rename-prefix/--rename-suffix\n";
        if (t.find('{') == std::string::npos)
            err << "Warning: rename template '" << t
                << "' has no placeholders. Use {name}, {counter}, {ext}, etc.\n";
        if (t.find("{ext}") == std::string::npos && t.find('.') == std::string::npos)
            err << "Warning: rename template has no {ext} or file extension - the output "
                   "extension is appended\n";
    }
    RenameConfig r;
    r.prefix = a.rename_prefix.value_or("");
    r.suffix = a.rename_suffix.value_or("");
    r.counter_start = a.rename_counter_start;
    r.counter_padding = a.rename_counter_padding;
    r.counter_position = CounterPosition::from_option(a.rename_counter_position)
                             .value_or(CounterPosition::AfterSuffix);
    // Example: --rename-prefix alone, with the default position and no template, renames without a
    // counter.
    r.counter_enabled =
        a.rename_template.has_value() || r.counter_position != CounterPosition::AfterSuffix;
    r.template_ = a.rename_template;
    if (a.rename_case)
        r.case_mode = CaseMode::from_option(*a.rename_case).value_or(CaseMode::Unchanged);
    if (a.rename_spaces)
        r.replace_spaces =
            SpaceReplacement::from_option(*a.rename_spaces).value_or(SpaceReplacement::Unchanged);
    if (a.rename_special_chars)
        r.special_chars =
            SpecialChars::from_option(*a.rename_special_chars).value_or(SpecialChars::Unchanged);
    // Absent find and replace texts become empty strings.
    r.regex_find = a.rename_regex_find.value_or("");
    r.regex_replace = a.rename_regex_replace.value_or("");
    job.rename = r;
}

void apply_output(const ProcessArgs& a, ProcessingJob& job) {
    // Assigned on every call, so an --overwrite value from_option does not know becomes AutoRename
    // even over a preset's choice. preserve_dirs and output_dpi only change the job when given.
    job.overwrite = OverwriteAction::from_option(a.overwrite).value_or(OverwriteAction::AutoRename);
    if (a.preserve_dirs) job.preserve_directory_structure = true;
    if (a.output_dpi) job.output_dpi = *a.output_dpi;
}

}  // namespace

std::optional<ImageFormat> parse_format(std::string_view text, std::ostream& err) {
    // A name that is known but whose format is not writable is reported as unknown too. The list
    // of supported names shows only writable formats, separated by ", ".
    if (const auto format = format_from_name(text); format && FormatInfo::of(*format).writable)
        return format;
    err << "Unknown format: '" << text << "'. Supported: ";
    const char* separator = "";
    for (const FormatInfo& f : FormatInfo::all()) {
        if (!f.writable) continue;
        err << separator << f.name;
        separator = ", ";
    }
    err << "\n";
    return std::nullopt;
}

std::expected<ResizeConfig, std::string> parse_resize(std::string_view text, bool allow_upscale) {
    // Three forms are tried in order: "fit:WxH" gives FitInBox carrying allow_upscale, "WxH" gives
    // Exact, and a bare number gives ByWidth. allow_upscale is used only by the fit form.
    if (text.starts_with("fit:")) {
        const std::string_view rest = text.substr(4);
        const auto x = rest.find('x');
        if (x == std::string_view::npos)
            return std::unexpected(
                quoted("Invalid fit-in-box syntax: ", text, ". Use 'fit:1200x900'\n"));
        const std::string_view ws = rest.substr(0, x), hs = rest.substr(x + 1);
        const auto w = parse_u32(ws);
        if (!w) return std::unexpected(quoted("Invalid fit width: ", ws, "\n"));
        const auto h = parse_u32(hs);
        if (!h) return std::unexpected(quoted("Invalid fit height: ", hs, "\n"));
        if (*w == 0 || *h == 0)
            return std::unexpected(std::string("Fit dimensions must be greater than zero\n"));
        return ResizeConfig::FitInBox{Dimensions{*w, *h}, allow_upscale};
    }
    if (const auto x = text.find('x'); x != std::string_view::npos) {
        // Splits at the first lowercase 'x'. Example: "1200x900" gives Exact{1200, 900}.
        // "1200X900" fails as a bare width and gets the long usage message, and "0x5" gets the
        // zero error.
        const std::string_view ws = text.substr(0, x), hs = text.substr(x + 1);
        const auto w = parse_u32(ws);
        if (!w) return std::unexpected(quoted("Invalid resize width: ", ws, "\n"));
        const auto h = parse_u32(hs);
        if (!h) return std::unexpected(quoted("Invalid resize height: ", hs, "\n"));
        if (*w == 0 || *h == 0)
            return std::unexpected(std::string("Resize dimensions must be greater than zero\n"));
        return ResizeConfig::Exact{Dimensions{*w, *h}};
    }
    const auto w = parse_u32(text);
    if (!w)
        return std::unexpected(quoted("Invalid resize value: ", text,
                                      ". Use a width like '1200', dimensions like '1200x900', or "
                                      "'fit:1200x900'\n"));
    if (*w == 0) return std::unexpected(std::string("Resize width must be greater than zero\n"));
    return ResizeConfig::ByWidth{*w};
}

std::expected<std::optional<ConvertConfig>, std::string> parse_format_map(std::string_view text,
                                                                          std::ostream& err) {
    ConvertConfig::FormatMapping mapping;
    size_t start = 0;
    // `<=` keeps the text after the last comma. Each piece is trimmed and empty ones are skipped,
    // so "png=webp, ,gif=png," yields two pairs.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = trim(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            return std::unexpected(
                quoted("Invalid format mapping: ", piece, ". Use 'from=to' (e.g., 'png=webp')\n"));
        const std::string_view from_text = trim(piece.substr(0, eq));
        const std::string_view to_text = trim(piece.substr(eq + 1));
        const auto from = parse_format(from_text, err);
        // The error text is empty because parse_format has already printed the message on err.
        if (!from) return std::unexpected(std::string());
        const auto to = parse_format(to_text, err);
        if (!to) return std::unexpected(std::string());
        if (*from == *to) {
            err << "Warning: format mapping '" << from_text << "=" << to_text
                << "' maps to itself, skipping\n";
            continue;
        }
        // Pairs are kept in the order written, with no check for a repeated source format.
        mapping.pairs.push_back({*from, *to});
    }
    if (mapping.pairs.empty()) return std::optional<ConvertConfig>();
    return std::optional<ConvertConfig>(std::move(mapping));
}

std::expected<std::pair<double, double>, std::string> parse_aspect_ratio(std::string_view text) {
    // Splits at the first colon and parses both sides as decimals. Example: "16:9" gives (16, 9),
    // while "4:0" fails the positive check.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::unexpected(
            quoted("Invalid aspect ratio: ", text, ". Use format like '16:9' or '4:3'\n"));
    const std::string_view ws = text.substr(0, colon), hs = text.substr(colon + 1);
    const auto w = args::parse_decimal_f64(ws);
    if (!w) return std::unexpected(quoted("Invalid aspect ratio width: ", ws, "\n"));
    const auto h = args::parse_decimal_f64(hs);
    if (!h) return std::unexpected(quoted("Invalid aspect ratio height: ", hs, "\n"));
    if (*w <= 0.0 || *h <= 0.0)
        return std::unexpected(std::string("Aspect ratio values must be positive\n"));
    return std::pair{*w, *h};
}

std::expected<std::optional<WatermarkRotation>, std::string> parse_watermark_rotation(
    const std::optional<std::string>& text) {
    // An absent option yields none rather than an error. Only the exact strings "45", "-45" and
    // "90" get their named rotations, so "45.0" or "30" become Custom, e.g. Custom{30}.
    if (!text) return std::optional<WatermarkRotation>();
    if (*text == "45") return std::optional<WatermarkRotation>(WatermarkRotation::Degrees45{});
    if (*text == "-45") return std::optional<WatermarkRotation>(WatermarkRotation::DegreesNeg45{});
    if (*text == "90") return std::optional<WatermarkRotation>(WatermarkRotation::Degrees90{});
    auto degrees = args::parse_float(*text);
    // parse_float returns a variant, and only its float alternative is accepted; anything else
    // becomes the error.
    if (const float* d = std::get_if<float>(&degrees))
        return std::optional<WatermarkRotation>(WatermarkRotation::Custom{*d});
    return std::unexpected(quoted("Invalid watermark rotation: ", *text,
                                  ". Use 45, -45, 90, or a custom degree value\n"));
}

std::array<uint8_t, 4> parse_color(std::string_view text, std::ostream& err) {
    std::string_view hex = text;
    if (hex.starts_with('#')) hex.remove_prefix(1);
    // Only 6 or 8 digits after an optional single '#' are tried. Example: "#ff8000" gives {255,
    // 128, 0, 255}. Any other length warns and gives white.
    if (hex.size() == 6 || hex.size() == 8) {
        const auto r = hex_pair(hex.substr(0, 2));
        const auto g = hex_pair(hex.substr(2, 2));
        const auto b = hex_pair(hex.substr(4, 2));
        if (r && g && b) {
            const uint8_t alpha = hex.size() == 8 ? hex_pair(hex.substr(6, 2)).value_or(255) : 255;
            return {*r, *g, *b, alpha};
        }
    }
    err << "Warning: invalid hex color '" << text << "', using white. Format: rrggbb or rrggbbaa\n";
    return {255, 255, 255, 255};
}

std::expected<void, std::string> apply_options(const ProcessArgs& a, ProcessingJob& job,
                                               std::ostream& err) {
    // a. Resize
    if (a.resize) {
        // Resize is written before the --format conflict check below. An error there leaves job
        // partly changed, and process_with then stops with exit code 1.
        auto r = parse_resize(*a.resize, a.allow_upscale);
        if (!r) return std::unexpected(r.error());
        job.resize = *r;
    }
    // b. Algorithm
    job.resize_algorithm =
        ResizeAlgorithm::from_option(a.algorithm).value_or(ResizeAlgorithm::Lanczos3);
    // c. Output format
    if (a.format && a.format_map)
        return std::unexpected(
            "Error: cannot use both --format and --format-map at the same time\n");
    if (a.format) {
        auto f = parse_format(*a.format, err);
        // The error text is empty because parse_format has already printed the message.
        if (!f) return std::unexpected(std::string());
        job.convert = ConvertConfig::SingleFormat{*f};
    } else if (a.format_map) {
        auto m = parse_format_map(*a.format_map, err);
        if (!m) return std::unexpected(m.error());
        // A map with no pairs left keeps job.convert as it was.
        if (*m) job.convert = **m;
    }
    // d. to j.
    apply_compression(a, job);
    apply_metadata(a, job);
    apply_transform(a, job);
    // The failed expected is returned as is, carrying the helper's error text. Sections after it
    // are not applied.
    if (auto r = apply_adjustments(a, job); !r) return r;
    if (auto r = apply_watermark(a, job, err); !r) return r;
    apply_rename(a, job, err);
    apply_output(a, job);
    return {};
}

}  // namespace zintavel::cli
