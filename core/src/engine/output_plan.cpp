/*
 * Works out, without running anything, what each source of a job becomes: its output format under
 * the convert rule, the quality byte for that format, and its output path. Paths come either from
 * the rename settings (compute_renamed_path) or from the job's output_path_for, and then pass
 * through within_name_limit, which cuts a file name too long for its folder by way of
 * shortened_name and shortened_stem. A copied source keeps its own extension and uses the size its
 * header states, read only when a rename template names it; an encoded source takes the format's
 * extension and its size after processing.
 */
#include "engine/output_plan.hpp"

#include <algorithm>
#include <cmath>

#include "base/formats.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "image/header_size.hpp"
#include "operations/rename.hpp"
#include "storage/pending_file.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {}  // namespace

ImageFormat output_format_for(const ProcessingJob& job, const ImageSource& source) {
    // With no known original format the source counts as JPEG, both as the result of KeepOriginal
    // and as the key looked up in a mapping.
    const ImageFormat base = source.original_format.value_or(ImageFormat::Jpeg);
    if (!job.convert) return base;
    return std::visit(overloaded{
                          [&](const ConvertConfig::KeepOriginal&) { return base; },
                          [&](const ConvertConfig::SingleFormat& s) { return s.format; },
                          [&](const ConvertConfig::FormatMapping& m) {
                              // The first pair whose `from` matches wins; a source with no
                              // matching pair keeps its base format.
                              for (const auto& pair : m.pairs)
                                  if (pair.from == base) return pair.to;
                              return base;
                          },
                      },
                      job.convert->value());
}

std::optional<uint8_t> quality_for(const std::optional<CompressConfig>& compress,
                                   ImageFormat format) {
    if (!compress) return std::nullopt;
    const auto clamp_truncate = [](float v) {
        // NaN counts as 0, the value is clamped to 0..100 and the fraction is dropped, so 85.9
        // gives 85 and 120 gives 100.
        const float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 100.0f);
        return static_cast<uint8_t>(c);
    };
    const auto& scale = FormatInfo::of(format).quality;
    return std::visit(overloaded{
                          [&](const CompressConfig::Preset& p) -> std::optional<uint8_t> {
                              // Formats without a quality of their own take the JPEG level.
                              const auto& s =
                                  scale ? scale : FormatInfo::of(ImageFormat::Jpeg).quality;
                              // The preset's level indexes the per-level table of the format's own
                              // quality scale, or of JPEG's when the format has none.
                              return s->per_level[p.level];
                          },
                          [&](const CompressConfig::Custom& c) -> std::optional<uint8_t> {
                              // A Custom setting for a format without a quality scale gives
                              // kDefaultQuality; a JPEG or PNG value is passed as given, while the
                              // WebP and AVIF floats go through clamp_truncate.
                              if (!scale) return kDefaultQuality;
                              switch (format) {
                                  case ImageFormat::Jpeg:
                                      return c.jpeg_quality.value_or(scale->default_value);
                                  case ImageFormat::Png:
                                      return c.png_level.value_or(scale->default_value);
                                  case ImageFormat::WebP:
                                      return c.webp_quality ? clamp_truncate(*c.webp_quality)
                                                            : scale->default_value;
                                  case ImageFormat::Avif:
                                      return c.avif_quality ? clamp_truncate(*c.avif_quality)
                                                            : scale->default_value;
                                  default:
                                      return scale->default_value;
                              }
                          },
                      },
                      compress->value());
}

fs::path compute_renamed_path(const fs::path& output_dir, const RenameConfig& rename_cfg,
                              const fs::path& source, std::string_view extension, size_t index,
                              std::optional<Dimensions> size) {
    const auto regex = rename_cfg.compile_regex();
    rename::NameInputs inputs;
    inputs.extension = extension;
    inputs.index = index;
    inputs.size = size;
    // The compiled regex is held by `regex` until output_file_name returns, which is all the time
    // the raw pointer is used.
    inputs.regex = regex.get();
    return output_dir / rename::output_file_name(rename_cfg, source, inputs);
}

std::string copied_extension(const ImageSource& source) {
    auto ext = file_extension(source.path);
    // An extension that is missing or not valid UTF-8 gives "jpg".
    return (ext && is_valid_utf8(*ext)) ? *ext : std::string("jpg");
}

std::string shortened_stem(std::string stem, size_t room) {
    room = std::max<size_t>(room, 1);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto inside_sequence = [&](size_t at) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so an erase boundary there
        // would split it.
        return at < stem.size() && (static_cast<unsigned char>(stem[at]) & 0xC0) == 0x80;
    };
    while (stem.size() > room) {
        // The longest stretch without digits, the first of equals.
        size_t begin = 0, length = 0;
        for (size_t at = 0; at < stem.size();) {
            if (is_digit(stem[at])) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < stem.size() && !is_digit(stem[end]))
                ++end;
            if (end - at > length) begin = at, length = end - at;
            at = end;
        }
        // No stretch of two or more bytes is left to cut inside, so the loop stops and utf8_prefix
        // cuts the end instead.
        if (length < 2) break;
        // Example: "holidayphotos_2021" (18 bytes) with room 10 has the stretch "holidayphotos_"
        // at 0, length 14; cut is 8, kept 6 and tail 3, so bytes 3 to 10 go and "holos_2021" is
        // left.
        const size_t cut = std::min(stem.size() - room, length - 1);
        const size_t kept = length - cut;
        const size_t tail = std::min<size_t>(kept / 2, 8);
        size_t from = begin + kept - tail, to = begin + length - tail;
        // Both ends move outward to character boundaries, so an erase may take a few more bytes
        // than `cut`; if the stem is still too long, the loop runs again.
        while (from > begin && inside_sequence(from))
            --from;
        while (to < begin + length && inside_sequence(to))
            ++to;
        stem.erase(from, to - from);
    }
    // Reached with a stem that already fits, or one that has no stretch left to cut inside, which
    // is then cut at its end.
    return utf8_prefix(stem, room);
}

std::string shortened_name(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    // The extension stays whole where it leaves room for a name.
    size_t dot = name.rfind('.');
    // A name with no dot, a name whose only dot leads it (".profile"), or one whose extension
    // leaves no byte for a stem is shortened whole, as a stem with no extension.
    if (dot == std::string::npos || dot == 0 || name.size() - dot >= limit) dot = name.size();
    const std::string ext = name.substr(dot);
    return shortened_stem(name.substr(0, dot), limit - ext.size()) + ext;
}

fs::path within_name_limit(const fs::path& path, bool* shortened) {
    const std::string name = path.filename().native();
    // The limit is that of the parent folder and is compared with the name's length in bytes.
    const size_t limit = storage::name_limit(path.parent_path());
    if (shortened) *shortened = name.size() > limit;
    if (name.size() <= limit) return path;
    return path.parent_path() / shortened_name(name, limit);
}

fs::path copied_output_path(const ProcessingJob& job, const ImageSource& source, size_t index,
                            std::optional<Dimensions> stored, bool* shortened) {
    // With rename settings, a copy takes its source's own extension and the stored size; without
    // them, the job's default path is asked with no format.
    if (job.rename) {
        const std::string extension = copied_extension(source);
        return within_name_limit(compute_renamed_path(job.output_dir, *job.rename, source.path,
                                                      extension, index, stored),
                                 shortened);
    }
    return within_name_limit(job.output_path_for(source, std::nullopt), shortened);
}

fs::path copied_output_path(const ProcessingJob& job, const ImageSource& source, size_t index,
                            bool* shortened) {
    // The size the header states: nothing is decoded for a name.
    const auto stored = rename_names_size(job) ? header_dimensions(source.path) : std::nullopt;
    return copied_output_path(job, source, index, stored, shortened);
}

bool rename_names_size(const ProcessingJob& job) {
    // All three must hold: rename settings are present, they have a template, and that template
    // names the size.
    return job.rename && job.rename->template_ &&
           rename::template_names_size(*job.rename->template_);
}

fs::path encoded_output_path(const ProcessingJob& job, const ImageSource& source,
                             ImageFormat format, size_t index, Dimensions size, bool* shortened) {
    // An encoded output takes its format's extension and the size after resize and adjustments,
    // not the source's.
    if (job.rename)
        return within_name_limit(compute_renamed_path(job.output_dir, *job.rename, source.path,
                                                      format.extension(), index, size),
                                 shortened);
    return within_name_limit(job.output_path_for(source, format), shortened);
}

}  // namespace zintavel
