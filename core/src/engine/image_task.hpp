// One image of a job through every operation, in order: the copy decision,
// decode, orientation, flip, resize, adjustments, output format, quality and
// name, the collision rule, watermark, encode and write, metadata.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "engine/orientation_step.hpp"
#include "engine/output_claims.hpp"
#include "engine/source_read.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "records/job.hpp"

namespace zintavel {

struct ImageOutcome {
    uint64_t input_size = 0;
    uint64_t output_size = 0;
    // Empty when the image was skipped because its output exists.
    std::filesystem::path output_path;
    // Steps that failed without failing the image (metadata), one text each;
    // a front end shows them as "Warning: " lines or in its own way.
    std::vector<std::string> warnings;
};

// Encoder settings of a job; `avif_threads` is 1 when images run in parallel.
OutputEncoder encoder_for_job(const ProcessingJob& job, uint32_t avif_threads);

// The picture a re-encode of `source` writes, before its watermark: its
// whole `file` decoded (scaled on load as far as the resize allows; the
// bytes are let go once decoded), through `orientation` (read from the same
// bytes), resized and adjusted. The compression preview measures its
// estimate on it.
Result<Image> output_pixels(const ProcessingJob& job, const ImageSource& source, SourceBytes file,
                            const ImageLoader& loader, const OrientationStep& orientation,
                            std::vector<std::string>* decode_warnings = nullptr);

// True when the image is copied unchanged instead of decoded and re-encoded.
bool takes_copy_path(const ProcessingJob& job, const ImageSource& source);

// The size the image is written at, from the size its header states and its
// EXIF orientation, without decoding: a copy keeps the stored size, an
// encoded image is turned upright, rotated, resized and adjusted. None when
// it depends on the pixels (a trimmed border).
std::optional<Dimensions> output_size_for(const ProcessingJob& job, const ImageSource& source,
                                          Dimensions stored, std::optional<uint16_t> orientation);

// Processes one image. Safe to call from many threads on one job; `context`
// is shared by every image of the batch.
Result<ImageOutcome> process_single_static(const ProcessingJob& job, const ImageSource& source,
                                           const ImageLoader& loader, const OutputEncoder& encoder,
                                           size_t index, BatchContext& context);
// The same for a one-image run outside a batch.
Result<ImageOutcome> process_single_static(const ProcessingJob& job, const ImageSource& source,
                                           const ImageLoader& loader, const OutputEncoder& encoder,
                                           size_t index);

// process_single_static with every exception (allocation failures included)
// turned into this image's error.
Result<ImageOutcome> run_image_guarded(const ProcessingJob& job, const ImageSource& source,
                                       const OutputEncoder& encoder, size_t index,
                                       BatchContext& context);

}  // namespace zintavel
