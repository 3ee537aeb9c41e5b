/*
 * Each preview reads its settings off a job built by build_processing_job for a single placeholder
 * path, "preview". Previews therefore go through the same conversion from JobConfig to job that a
 * batch uses.
 */
#include "state/job/preview_settings.hpp"

#include <algorithm>

#include "state/job/batch_job.hpp"

namespace zintavel::gtk::preview_settings {

namespace {

ProcessingJob job_for(const JobConfig& config) {
    return build_processing_job({"preview"}, std::nullopt, config);
}

JobTurn turn_of(const ProcessingJob& job) {
    // An absent rotation or flip, as when the Adjustments step is off, reads as None.
    return {job.rotation.value_or(Rotation::None), job.flip.value_or(Flip::None)};
}

}  // namespace

JobTurn job_turn(const JobConfig& config) {
    return turn_of(job_for(config));
}

ResizeSettings resize(const JobConfig& config) {
    // The step is forced on in a copy, so the preview shows the resize even while the step is off;
    // the caller's config is untouched.
    JobConfig on = config;
    on.resize_enabled = true;
    const ProcessingJob job = job_for(on);
    return {job.resize, job.resize_algorithm, turn_of(job)};
}

AdjustmentsSettings adjustments(const JobConfig& config) {
    JobConfig on = config;
    on.adjustments_enabled = true;
    const ProcessingJob job = job_for(on);
    AdjustmentsSettings out;
    out.rotation = job.rotation.value_or(Rotation::None);
    out.flip = job.flip.value_or(Flip::None);
    out.adjustments = job.adjustments.value_or(AdjustmentsConfig{});
    // A configured padding of 500 previews as 200, while 150 stays 150.
    out.adjustments.canvas_padding = std::min(out.adjustments.canvas_padding, kPaddingLimit);
    return out;
}

std::optional<WatermarkConfig> watermark(const JobConfig& config) {
    return job_for(config).watermark;
}

WatermarkSettings watermark_preview(const JobConfig& config) {
    const ProcessingJob job = job_for(config);
    return {job.watermark, job.resize, turn_of(job)};
}

}  // namespace zintavel::gtk::preview_settings
