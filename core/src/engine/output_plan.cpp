#include "engine/output_plan.hpp"

#include <algorithm>
#include <cmath>

#include "base/formats.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "image/loader.hpp"
#include "operations/rename.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// Dimensions from the file, only needed for a template on the copy path
// that names them. JPEG decodes at its smallest scale: only the size stored
// in the file is wanted.
std::optional<Dimensions> source_dimensions(const fs::path& path) {
    auto img = ImageLoader().load_scaled(path, [](Dimensions) { return Dimensions{1, 1}; });
    if (!img) return std::nullopt;
    return img->full;
}

}  // namespace

ImageFormat output_format_for(const ProcessingJob& job, const ImageSource& source) {
    const ImageFormat base = source.original_format.value_or(ImageFormat::Jpeg);
    if (!job.convert) return base;
    return std::visit(overloaded{
                          [&](const ConvertConfig::KeepOriginal&) { return base; },
                          [&](const ConvertConfig::SingleFormat& s) { return s.format; },
                          [&](const ConvertConfig::FormatMapping& m) {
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
        const float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 100.0f);
        return static_cast<uint8_t>(c);
    };
    const auto& scale = FormatInfo::of(format).quality;
    return std::visit(overloaded{
                          [&](const CompressConfig::Preset& p) -> std::optional<uint8_t> {
                              // Formats without a quality of their own take the JPEG level.
                              const auto& s =
                                  scale ? scale : FormatInfo::of(ImageFormat::Jpeg).quality;
                              return s->per_level[p.level];
                          },
                          [&](const CompressConfig::Custom& c) -> std::optional<uint8_t> {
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
    inputs.regex = regex.get();
    return output_dir / rename::output_file_name(rename_cfg, source, inputs);
}

std::string copied_extension(const ImageSource& source) {
    auto ext = file_extension(source.path);
    return (ext && is_valid_utf8(*ext)) ? *ext : std::string("jpg");
}

fs::path copied_output_path(const ProcessingJob& job, const ImageSource& source, size_t index) {
    if (job.rename) {
        const std::string extension = copied_extension(source);
        std::optional<Dimensions> size;
        if (job.rename->template_ && rename::template_names_size(*job.rename->template_))
            size = source_dimensions(source.path);
        return compute_renamed_path(job.output_dir, *job.rename, source.path, extension, index,
                                    size);
    }
    return job.output_path_for(source, std::nullopt);
}

bool rename_names_size(const ProcessingJob& job) {
    return job.rename && job.rename->template_ &&
           rename::template_names_size(*job.rename->template_);
}

fs::path encoded_output_path(const ProcessingJob& job, const ImageSource& source,
                             ImageFormat format, size_t index, Dimensions size) {
    if (job.rename)
        return compute_renamed_path(job.output_dir, *job.rename, source.path, format.extension(),
                                    index, size);
    return job.output_path_for(source, format);
}

}  // namespace zintavel
