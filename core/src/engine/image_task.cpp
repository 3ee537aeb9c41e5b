#include "engine/image_task.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "base/text.hpp"
#include "engine/batch_schedule.hpp"
#include "engine/orientation_step.hpp"
#include "engine/output_plan.hpp"
#include "engine/source_copy.hpp"
#include "engine/source_read.hpp"
#include "image/header_size.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/metadata.hpp"
#include "metadata/orientation.hpp"
#include "operations/adjustments.hpp"
#include "operations/resize.hpp"
#include "operations/watermark.hpp"
#include "storage/file_io.hpp"
#include "storage/pending_file.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// No operation of the job changes the picture or its format.
bool needs_no_pixels(const ProcessingJob& job) {
    return !job.resize && (!job.rotation || *job.rotation == Rotation::None) &&
           (!job.flip || *job.flip == Flip::None) &&
           (!job.adjustments || !job.adjustments->is_active()) && !job.convert && !job.compress &&
           !job.watermark && job.output_dpi == 0;
}

uint64_t file_size_or_zero(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

ZintavelError out_of_memory(const char* operation) {
    return ZintavelError::Processing{operation, "out of memory"};
}

ZintavelError stopped_error() {
    return ZintavelError::Processing{"output", "the batch was stopped before this image ended"};
}

// The checks and claim shared by both paths: the same-file test, the
// output folder and the collision rule. `shortened`: the planned name was
// cut to the file system's limit. The claim holds the open folder the
// output is made and named in.
Result<OutputClaim> prepare_output(const ProcessingJob& job, const ImageSource& source,
                                   const fs::path& output, bool shortened, BatchContext& context) {
    if (paths_are_same(source.path, output))
        return std::unexpected(ZintavelError(ZintavelError::OutputIsSource{source.path, true}));
    // Subfolders are made without following links: a link planted there
    // must not send outputs outside the output folder.
    const fs::path parent = output.parent_path();
    auto folder = context.output_folder(parent);
    if (!folder) return std::unexpected(folder.error());
    if (context.is_source(**folder, output.filename()))
        return std::unexpected(ZintavelError(ZintavelError::OutputIsSource{output, false}));
    context.clean_folder_once(**folder);
    auto claim = claim_output(output, job.overwrite, context, std::move(*folder));
    if (claim) claim->shortened = claim->shortened || shortened;
    return claim;
}

// Names the complete file under the claim's rule; the outcome of the image.
Result<ImageOutcome> publish(Result<storage::PendingFile> file, OutputClaim& claim,
                             const ProcessingJob& job, BatchContext& context, uint64_t input_size) {
    if (!file) return std::unexpected(file.error());
    context.hold_pending(file->temporary_path());
    if (auto named = publish_output(*file, claim, job.overwrite, context); !named)
        return std::unexpected(named.error());
    if (claim.skip) return ImageOutcome{};
    return ImageOutcome{input_size, 0, claim.path, {}};
}

// A copy is never decoded: the copy itself checks that the source is still
// the file the batch found and a whole image of the format its name says,
// and takes the metadata rule, if it removes anything, on the way.
Result<ImageOutcome> copy_path(const ProcessingJob& job, const ImageSource& source, size_t index,
                               uint64_t input_size, BatchContext& context) {
    if (!source.original_format)
        return std::unexpected(ZintavelError::ImageLoad{
            source.path, "The image format could not be determined from the file extension",
            ZintavelErrorVariants::LoadCause::NotAnImage});
    // Opened first: a name with the picture's size takes it from the header
    // of the very file copied.
    const bool in_batch = index < job.sources.size() && job.sources[index].path == source.path;
    auto src = open_source(source.path, in_batch,
                           in_batch ? context.source_identity(index) : std::nullopt);
    if (!src) return std::unexpected(src.error());
    const auto stored = rename_names_size(job)
                            ? header_dimensions(src->fd(), *source.original_format)
                            : std::nullopt;
    bool shortened = false;
    const fs::path output = copied_output_path(job, source, index, stored, &shortened);
    auto claim = prepare_output(job, source, output, shortened, context);
    if (!claim) return std::unexpected(claim.error());
    if (claim->skip) return ImageOutcome{};
    const bool edits = job.metadata && !categories_removed(*job.metadata).empty();
    std::vector<std::string> left_out;
    const SourceCopy copy{
        source.path,        *source.original_format,
        in_batch,           in_batch ? context.source_identity(index) : std::nullopt,
        claim->path,        edits ? &*job.metadata : nullptr,
        &left_out,          claim->folder->fd(),
        source.program_file};
    auto outcome = publish(copy_source(*src, copy), *claim, job, context, input_size);
    if (!outcome || outcome->output_path.empty()) return outcome;
    for (const std::string& what : left_out)
        outcome->warnings.push_back("metadata left out of " + display_path(claim->path) + ": " +
                                    what);
    outcome->output_size = file_size_or_zero(claim->path);
    return outcome;
}

// What the metadata rule could not do for an output, told once the output
// has its final name.
enum class MetadataShortfall : uint8_t { None, CopyFailed, CannotPreserve };

std::string shortfall_warning(MetadataShortfall shortfall, ImageFormat format,
                              const fs::path& out) {
    switch (shortfall) {
        case MetadataShortfall::None:
            break;
        case MetadataShortfall::CopyFailed:
            return "failed to copy metadata to " + display_path(out);
        case MetadataShortfall::CannotPreserve:
            return "metadata cannot be preserved for " + std::string(format.extension()) +
                   " format (" + display_path(out) + ")";
    }
    return {};
}

// The metadata rule after a re-encode: the blocks the output takes (none
// under strip-all or without a rule), and what the rule could not do.
struct OutputMetadata {
    EmbeddedMetadata blocks;
    MetadataShortfall shortfall = MetadataShortfall::None;
};

// Formats whose files carry EXIF or XMP here.
bool carries_metadata(ImageFormat format) {
    return format == ImageFormat::Jpeg || format == ImageFormat::Png ||
           format == ImageFormat::WebP || format == ImageFormat::Tiff ||
           format == ImageFormat::Avif;
}

// Whether the job's rule takes any of the source's metadata into an output
// of `format`.
bool takes_source_metadata(const ProcessingJob& job, ImageFormat format) {
    return job.metadata && !job.metadata->is<MetadataConfig::StripAll>() &&
           carries_metadata(format);
}

// `source`: the blocks read from the source's file, none when they could
// not be read (or the rule takes none).
OutputMetadata metadata_for(const ProcessingJob& job, std::optional<EmbeddedMetadata> source,
                            ImageFormat format, const ReencodeEdits& edits) {
    if (!job.metadata || job.metadata->is<MetadataConfig::StripAll>()) return {};
    const bool keep_all = job.metadata->is<MetadataConfig::KeepAll>();
    if (!carries_metadata(format))
        return {{}, keep_all ? MetadataShortfall::CannotPreserve : MetadataShortfall::None};
    if (!source) return {{}, MetadataShortfall::CopyFailed};
    auto blocks = metadata_for_output(std::move(*source), *job.metadata, edits);
    if (!blocks) return {{}, MetadataShortfall::CopyFailed};
    return {std::move(*blocks), MetadataShortfall::None};
}

ZintavelError format_unknown(const fs::path& path) {
    return ZintavelError::ImageLoad{
        path, "The image format could not be determined from the file extension",
        ZintavelErrorVariants::LoadCause::NotAnImage};
}

Result<ImageOutcome> decode_path(const ProcessingJob& job, const ImageSource& source,
                                 const ImageLoader& loader, const OutputEncoder& encoder,
                                 size_t index, BatchContext& context) {
    if (!source.original_format) return std::unexpected(format_unknown(source.path));
    // Header, orientation, pixels, metadata and the output's mode all come
    // from one open file, checked to be the one the batch found.
    const bool in_batch = index < job.sources.size() && job.sources[index].path == source.path;
    auto src = open_source(source.path, in_batch,
                           in_batch ? context.source_identity(index) : std::nullopt);
    if (!src) return std::unexpected(src.error());
    const uint64_t input_size = src->size();
    const ImageFormat format = output_format_for(job, source);
    // An image whose size the header states reserves its whole way through
    // before it is read, so decoded pictures waiting for room count too.
    // One above the batch's budget runs alone; only one that could not fit
    // even alone fails.
    std::optional<MemoryGate::Ticket> reserved;
    if (const auto full = context.header_size(index)) {
        const bool swaps =
            OrientationStep::of(exif::read_orientation(src->fd(), *source.original_format),
                                job.rotation, job.flip)
                .swaps_sides();
        const uint64_t need =
            image_peak_estimate(job, source.original_format, *full, swaps, format);
        MemoryGate& gate = context.memory();
        if (need > gate.ceiling())
            return std::unexpected(ZintavelError(ZintavelError::Processing{
                "memory",
                fmt::format("{}: an image of {}x{} pixels needs about {} MiB to process as {}, "
                            "more than the {} MiB one image may use even alone",
                            display_path(source.path), full->width, full->height,
                            (need + (1 << 20) - 1) >> 20, format.extension(),
                            gate.ceiling() >> 20)}));
        reserved.emplace(gate.admit(need));
        // A batch given up while this image waited decodes nothing more.
        if (context.abandoned()) return std::unexpected(stopped_error());
    }
    auto file = read_whole_source(*src, source.path);
    if (!file) return std::unexpected(file.error());
    const mode_t permissions = output_permissions(file->permissions, source.program_file);
    // The user means the picture as it is shown: a photo stored sideways is
    // turned upright first (and written as upright), then rotated, flipped
    // and resized. The resize target is worked out on that picture.
    const OrientationStep orientation = OrientationStep::of(
        exif::read_orientation(file->text(), *source.original_format), job.rotation, job.flip);
    std::optional<EmbeddedMetadata> source_blocks;
    if (takes_source_metadata(job, format))
        source_blocks = source_metadata(file->text(), *source.original_format);
    std::vector<std::string> decode_warnings;
    auto pixels =
        output_pixels(job, source, std::move(*file), loader, orientation, &decode_warnings);
    if (!pixels) return std::unexpected(pixels.error());
    Image image = std::move(*pixels);

    const std::optional<uint8_t> quality = quality_for(job.compress, format);
    bool shortened = false;
    const fs::path output = encoded_output_path(
        job, source, format, index, Dimensions{image.width(), image.height()}, &shortened);
    auto claim = prepare_output(job, source, output, shortened, context);
    if (!claim) return std::unexpected(claim.error());
    if (claim->skip) return ImageOutcome{};

    std::optional<std::string> mark_warning;
    if (job.watermark) {
        const Dimensions size{image.width(), image.height()};
        Dimensions mark;
        auto marked = operations::apply_watermark(std::move(image), *job.watermark,
                                                  operations::system_fonts(),
                                                  context.watermark_marks(), &mark);
        if (!marked) return std::unexpected(marked.error());
        image = std::move(*marked);
        // A mark the picture cannot hold anywhere shows only in part, or not
        // at all: the batch succeeds, but says so.
        if (mark.width > size.width || mark.height > size.height)
            mark_warning = fmt::format(
                "{}: the watermark ({}x{} pixels) is larger than the image ({}x{}) and is cut off",
                display_path(source.path), mark.width, mark.height, size.width, size.height);
    }
    // Pixels that differ from the stored ones no longer match an EXIF
    // thumbnail (a decode scaled on load comes with a resize); the output is
    // always written as shown.
    const bool pixels_changed = !orientation.is_identity() || job.resize ||
                                (job.adjustments && job.adjustments->is_active()) || job.watermark;
    OutputMetadata metadata = metadata_for(
        job, std::move(source_blocks), format,
        ReencodeEdits{true, pixels_changed, job.output_dpi, image.width(), image.height(), format});
    MetadataShortfall shortfall = metadata.shortfall;
    std::vector<std::string> left_out = std::move(metadata.blocks.left_out);
    // Without a stated size the image waits for room here, where encoding
    // needs most, and holds it until the file is written.
    if (!reserved)
        reserved.emplace(context.memory().admit(
            encode_memory_estimate(Dimensions{image.width(), image.height()}, format)));
    // A batch given up while this image waited encodes nothing more.
    if (context.abandoned()) return std::unexpected(stopped_error());
    OutputEncoder with_metadata = encoder;
    with_metadata.metadata = std::move(metadata.blocks);
    // Decided as the encoder starts, when the cores the batch leaves idle
    // are known; the bytes are the same for any count.
    with_metadata.avif_threads = std::max(with_metadata.avif_threads, context.encoder_threads());
    auto bytes = with_metadata.encode(image, format, quality);
    if (!bytes) return std::unexpected(bytes.error());
    image = Image();  // release the pixels before the file is written
    // JPEG, PNG and WebP blocks go in once encoded.
    if (const auto c = exif::container_for_path(claim->path);
        c && !with_metadata.metadata.empty()) {
        if (auto missing = embed_metadata(*bytes, *c, with_metadata.metadata))
            left_out.insert(left_out.end(), missing->begin(), missing->end());
        else
            shortfall = MetadataShortfall::CopyFailed;
    }
    if (shortfall == MetadataShortfall::CopyFailed) left_out.clear();
    auto written = [&]() -> Result<storage::PendingFile> {
        // Never readable by more people than the source.
        auto created = storage::PendingFile::create(claim->path, permissions, claim->folder->fd());
        if (!created) return std::unexpected(ZintavelError::io(created.error()));
        context.hold_pending(created->temporary_path());
        if (auto ec = storage::write_all(created->fd(), *bytes))
            return std::unexpected(ZintavelError::io(ec));
        return std::move(*created);
    }();
    bytes->clear();
    auto outcome = publish(std::move(written), *claim, job, context, input_size);
    if (!outcome || outcome->output_path.empty()) return outcome;
    outcome->warnings.insert(outcome->warnings.begin(), decode_warnings.begin(),
                             decode_warnings.end());
    if (mark_warning) outcome->warnings.push_back(std::move(*mark_warning));
    // Only the metadata rule sent it here: its container is not edited in
    // place, so the picture itself was encoded anew.
    if (source.original_format == ImageFormat::Avif && needs_no_pixels(job))
        outcome->warnings.push_back(
            display_path(claim->path) +
            ": the metadata rule cannot edit an AVIF file in place, so its picture was encoded "
            "anew (lossy)");
    if (shortfall != MetadataShortfall::None)
        outcome->warnings.push_back(shortfall_warning(shortfall, format, claim->path));
    for (const std::string& what : left_out)
        outcome->warnings.push_back("metadata left out of " + display_path(claim->path) + ": " +
                                    what);
    outcome->output_size = file_size_or_zero(claim->path);
    return outcome;
}

}  // namespace

Result<Image> output_pixels(const ProcessingJob& job, const ImageSource& source, SourceBytes file,
                            const ImageLoader& loader, const OrientationStep& orientation,
                            std::vector<std::string>* decode_warnings) {
    if (!source.original_format) return std::unexpected(format_unknown(source.path));
    auto decoded = loader.load_scaled(file.bytes(), *source.original_format, source.path,
                                      shrink_limit(job, orientation.swaps_sides()));
    file = SourceBytes();  // the file is not needed past its decode
    if (!decoded) return std::unexpected(decoded.error());
    Image image = std::move(decoded->image);
    // What the decoder noticed without failing travels with the outcome.
    if (decode_warnings)
        for (const std::string& w : image.decode_warnings())
            decode_warnings->push_back(display_path(source.path) + ": " + w);
    const Dimensions full = decoded->full;
    const bool scaled = Dimensions{image.width(), image.height()} != full;

    auto oriented = orientation.apply(std::move(image));
    if (!oriented) return std::unexpected(oriented.error());
    image = std::move(*oriented);
    // A decode scaled on load still ends at the size the full image asks for.
    std::optional<ResizeConfig> resize = job.resize;
    if (resize && scaled) {
        const Dimensions shown = orientation.shown(full);
        resize = ResizeConfig::Exact{resize->target_for(shown.width, shown.height)};
    }
    if (resize) {
        auto resized = resize_image_with_algorithm(std::move(image), *resize, job.resize_algorithm);
        if (!resized) return std::unexpected(resized.error());
        image = std::move(*resized);
    }
    if (job.adjustments && job.adjustments->is_active()) {
        auto adjusted = apply_adjustments(std::move(image), *job.adjustments);
        if (!adjusted) return std::unexpected(adjusted.error());
        image = std::move(*adjusted);
    }
    return image;
}

OutputEncoder encoder_for_job(const ProcessingJob& job, uint32_t avif_threads) {
    OutputEncoder enc;
    enc.output_dpi = job.output_dpi;
    enc.avif_speed = job.avif_speed;
    enc.progressive_jpeg = job.progressive_jpeg;
    enc.avif_threads = std::max(avif_threads, 1u);
    return enc;
}

bool takes_copy_path(const ProcessingJob& job, const ImageSource& source) {
    return needs_no_pixels(job) && metadata_allows_copy(job.metadata, source.original_format);
}

std::optional<Dimensions> output_size_for(const ProcessingJob& job, const ImageSource& source,
                                          Dimensions stored, std::optional<uint16_t> orientation) {
    if (takes_copy_path(job, source)) return stored;
    Dimensions size = OrientationStep::of(orientation, job.rotation, job.flip).shown(stored);
    if (job.resize) size = job.resize->target_for(size.width, size.height);
    // A neutral adjustment leaves the size as it is.
    if (job.adjustments) return adjusted_size(*job.adjustments, size);
    return size;
}

Result<ImageOutcome> process_single_static(const ProcessingJob& job, const ImageSource& source,
                                           const ImageLoader& loader, const OutputEncoder& encoder,
                                           size_t index, BatchContext& context) {
    if (!takes_copy_path(job, source))
        return decode_path(job, source, loader, encoder, index, context);
    return copy_path(job, source, index, file_size_or_zero(source.path), context);
}

Result<ImageOutcome> process_single_static(const ProcessingJob& job, const ImageSource& source,
                                           const ImageLoader& loader, const OutputEncoder& encoder,
                                           size_t index) {
    BatchContext context(job);
    return process_single_static(job, source, loader, encoder, index, context);
}

Result<ImageOutcome> run_image_guarded(const ProcessingJob& job, const ImageSource& source,
                                       const OutputEncoder& encoder, size_t index,
                                       BatchContext& context) {
    try {
        return process_single_static(job, source, ImageLoader(), encoder, index, context);
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory("output"));
    } catch (const std::exception& e) {
        return std::unexpected(ZintavelError(ZintavelError::Processing{"output", e.what()}));
    } catch (...) {
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"output", "unknown failure"}));
    }
}

}  // namespace zintavel
