// How a batch lays its images out over its workers: the order they start in
// (most work first, so the last round is made of small images), the memory
// an image reserves before it is decoded, both from the sizes the files'
// headers state, and the threads an encoder gets from cores the pool leaves
// idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/types.hpp"
#include "image/loader.hpp"
#include "records/job.hpp"

namespace zintavel {

// What an image is predicted to cost, for ordering only: its predicted work
// when the header states its size, else its file size; UINT64_MAX for a
// source that is not a readable file, so it fails at once and its error
// shows early.
uint64_t predicted_cost(std::optional<uint64_t> work, std::optional<uint64_t> file_size);

// The work of an image of `full` pixels stored in `file_size` bytes through
// `job` to `format`, in decoded-pixel units: the pixels decoded (after
// scaling on load) plus the output's pixels weighted by the encoder's cost,
// plus for a JPEG its bytes, every one of which is decoded at any scale.
uint64_t predicted_work(const ProcessingJob& job, std::optional<ImageFormat> source_format,
                        Dimensions full, uint64_t file_size, ImageFormat format);

// Indexes into `costs`, the largest cost first; equal costs keep their order.
std::vector<size_t> largest_first(std::span<const uint64_t> costs);

// The smallest decode that keeps what the job's resize needs (twice the
// target each way); empty when the job needs the full picture.
ImageLoader::MinSize shrink_limit(const ProcessingJob& job, bool swaps_sides);

// The most an image of `full` pixels (as stored) holds at once on its way
// through `job` to `format`: the decoded picture (at the size the decoder
// scales it to), the operations' copies and the encoder's peak.
uint64_t image_peak_estimate(const ProcessingJob& job, std::optional<ImageFormat> source_format,
                             Dimensions full, bool swaps_sides, ImageFormat format);

// What a pool of workers is doing when an image's encoder starts.
struct PoolLoad {
    size_t workers = 1;
    size_t unstarted = 0;  // images no worker has taken yet
    size_t running = 1;    // images taken and not finished, this one included
    size_t waiting = 0;    // of those, images waiting at the memory gate
};

// Threads for the AV1 encoder of an image that starts encoding under `load`:
// 1 while queued images keep every core busy, more the fewer images are
// left (counted at this moment, not when the image was taken) and whenever
// images waiting for memory leave cores idle; never more than the workers.
uint32_t encoder_threads(const PoolLoad& load);

}  // namespace zintavel
