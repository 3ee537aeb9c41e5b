/*
 * Makes the image grid's thumbnails on a pool of worker threads. Each job is taken newest first,
 * given a memory estimate, held at the memory gate when that estimate is large, then decoded
 * (JPEGs at reduced scale), fitted into a side x side square, turned upright and converted to
 * RGBA. Requests, withdrawals, promotions and results are tied together by tickets and share one
 * mutex. Workers append results to a finished list and call the callback while still holding that
 * mutex, so the callback must not call back into the pool. The main loop drains the list with
 * take_finished.
 */
#include "preview/thumbnail_pool.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

#include "base/types.hpp"
#include "engine/executor.hpp"
#include "engine/orientation_step.hpp"
#include "image/jpeg_segments.hpp"
#include "image/loader.hpp"
#include "operations/resize.hpp"
#include "support/thread_priority.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

// Thumbnails are a glance: a source bigger than this many decoded bytes
// gets the placeholder rather than a working set the size of a poster.
constexpr size_t kMaxThumbnailSourceBytes = size_t{192} << 20;
// Files above 256 MiB are refused from their stat size, before any byte is read.
constexpr uintmax_t kMaxFileBytes = uintmax_t{256} << 20;
// Decodes needing less than this skip the memory gate.
constexpr uint64_t kGatedDecodeBytes = uint64_t{16} << 20;

ZintavelError load_error(const fs::path& path, std::string text) {
    return ZintavelError(ZintavelError::ImageLoad{path, std::move(text)});
}

// Checks with stat that the path is a regular file of acceptable size before opening it. JPEGs go
// through the loader's scaled path. Other formats are read whole into memory and decoded under the
// decoded-bytes cap.
Result<Image> decode_for_thumbnail(const fs::path& path, uint32_t side) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(load_error(path, "not a regular file"));
    if (static_cast<uintmax_t>(st.st_size) > kMaxFileBytes)
        return std::unexpected(load_error(path, "file too large for a thumbnail"));
    const auto ext = file_extension(path);
    const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    if (!format) return std::unexpected(load_error(path, "no decoder for this format"));
    ImageLoader loader;
    loader.fast_preview = true;
    if (*format == ImageFormat::Jpeg) {
        // Decoded at 1/2..1/8 scale, never below the thumbnail's size.
        auto scaled = loader.load_scaled(path, [side](Dimensions full) {
            // The target keeps the aspect ratio and is never enlarged. For 6000x4000 at side 240,
            // s = 0.04 and the target is 240x160. For 200x100, s = 1 and the target is the full
            // size. The max with 1 avoids dividing by zero on empty dimensions.
            const double s =
                std::min(1.0, static_cast<double>(side) /
                                  std::max<uint32_t>(1, std::max(full.width, full.height)));
            return Dimensions{static_cast<uint32_t>(full.width * s),
                              static_cast<uint32_t>(full.height * s)};
        });
        if (!scaled) return std::unexpected(scaled.error());
        return std::move(scaled->image);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(load_error(path, "cannot open"));
    // The buffer is sized from stat. If the file has shrunk since then, the read comes up short
    // and fails as "cannot read".
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return std::unexpected(load_error(path, "cannot read"));
    return loader.decode(bytes, *format, path, kMaxThumbnailSourceBytes);
}

// Room for a JPEG's markers before its frame header: Exif and colour
// profiles come first and are rarely larger.
constexpr size_t kHeaderBytes = size_t{256} << 10;

// JPEG header fields are big-endian.
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint64_t div_up(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

}  // namespace

// Walks the segments up to the first frame header. Reaching start-of-scan or end-of-image first
// means there is no frame. The payload excludes the 2-byte length field, hence the +2. Body bytes:
// [1..2] height, [3..4] width, [5] component count, then 3 bytes per component with the sampling
// factors in the second. The length checks keep every index read inside the payload.
std::optional<JpegHeader> read_jpeg_header(std::span<const uint8_t> head) {
    jpeg::SegmentReader walk(
        std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    while (const auto s = walk.next()) {
        if (s->marker == jpeg::kSos || s->marker == jpeg::kEoi) return std::nullopt;  // no frame
        if (!jpeg::is_frame(s->marker)) continue;
        const auto* body = reinterpret_cast<const uint8_t*>(s->payload.data());
        const size_t length = s->payload.size() + 2;
        if (length < 8) return std::nullopt;
        JpegHeader h;
        h.height = be16(&body[1]);
        h.width = be16(&body[3]);
        const unsigned components = body[5];
        if (components == 0 || length < 8 + 3 * components || h.width == 0) return std::nullopt;
        const uint8_t m = s->marker;
        // These are the progressive frame types of the JPEG standard.
        h.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
        unsigned h_max = 1, v_max = 1;
        // The largest sampling factors set the MCU size, 8*h_max by 8*v_max pixels, which every
        // component is rounded up to.
        for (unsigned c = 0; c < components; ++c) {
            const unsigned factors = body[7 + 3 * c];
            h_max = std::max(h_max, factors >> 4u);
            v_max = std::max(v_max, factors & 15u);
        }
        for (unsigned c = 0; c < components; ++c) {
            const unsigned factors = body[7 + 3 * c];
            const uint64_t hs = std::max(1u, factors >> 4u), vs = std::max(1u, factors & 15u);
            // 8x8 blocks, whole MCUs, 64 coefficients of 2 bytes each.
            const uint64_t across = div_up(div_up(uint64_t{h.width} * hs, 8 * h_max), hs) * hs;
            const uint64_t down = div_up(div_up(uint64_t{h.height} * vs, 8 * v_max), vs) * vs;
            h.coefficient_bytes += across * down * 128;
        }
        return h;
    }
    return std::nullopt;
}

// When a file's format or JPEG header is unknown, the estimate is the file plus sixteen times its
// size, capped at 192 MiB: a 2 MiB PNG gives 34 MiB. For a JPEG, up to 256 KiB are read. A failed
// open or short read shrinks the buffer to what arrived, and a header not found there falls back
// to the same guess.
uint64_t thumbnail_memory_estimate(const fs::path& path, uint64_t file_bytes, uint32_t side) {
    const auto ext = file_extension(path);
    const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    // Other formats decode at full size: guess the pixels from the bytes.
    const uint64_t unknown =
        file_bytes + std::min<uint64_t>(file_bytes * 16, kMaxThumbnailSourceBytes);
    if (format != ImageFormat::Jpeg) return unknown;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file_bytes, kHeaderBytes)));
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const auto header = read_jpeg_header(head);
    if (!header) return unknown;
    // Decoded at 1/8 scale at best: that many pixels, three bytes each, plus
    // a band of full-width rows for the library.
    const uint64_t scaled = div_up(header->width, 8) * div_up(header->height, 8) * 3;
    const uint64_t floor = uint64_t{side} * side * 4;
    uint64_t need = file_bytes + std::max(scaled, floor) + uint64_t{header->width} * 16 * 4;
    if (header->progressive) need += header->coefficient_bytes;
    return need;
}

// If the file size cannot be read, the need is taken as 0 and the gate is skipped. The decode then
// reports the error itself.
Result<ThumbnailPixels> make_thumbnail(const fs::path& path, uint32_t side, MemoryGate* gate) {
    try {
        std::optional<MemoryGate::Ticket> admitted;
        if (gate) {
            std::error_code ec;
            const uintmax_t bytes = fs::file_size(path, ec);
            const uint64_t need = ec ? 0 : thumbnail_memory_estimate(path, bytes, side);
            // Small decodes go ahead: a stream of them would keep a big one
            // waiting at the gate for good.
            if (need >= kGatedDecodeBytes) admitted.emplace(gate->admit(need));
        }
        auto image = decode_for_thumbnail(path, side);
        if (!image) return std::unexpected(image.error());
        const ResizeConfig fit = ResizeConfig::FitInBox{{side, side}, true};
        auto fitted =
            resize_image_with_algorithm(std::move(*image), fit, ResizeAlgorithm::Bilinear);
        if (!fitted) return std::unexpected(fitted.error());
        // Upright as a batch writes it; turned once small, which the square
        // box allows.
        auto small = OrientationStep::for_file(path).apply(std::move(*fitted));
        if (!small) return std::unexpected(small.error());
        // A failed conversion is reported as out of memory.
        auto rgba = small->layout() == PixelLayout::Rgba8 ? std::move(*small) : small->to_rgba8();
        if (!rgba) return std::unexpected(load_error(path, "out of memory"));
        ThumbnailPixels out;
        out.width = rgba->width();
        out.height = rgba->height();
        out.rgba.assign(rgba->data(), rgba->data() + rgba->size_bytes());
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(load_error(path, "out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(load_error(path, e.what()));
    }
}

// With threads 0, the count is the processors minus one, clamped to 1..8: 12 processors give 8
// workers and 1 processor gives 1. Each worker lowers its own priority before serving.
ThumbnailPool::ThumbnailPool(size_t threads, uint64_t memory_budget) : gate_(memory_budget, true) {
    if (threads == 0)
        threads = std::clamp<size_t>(PipelineExecutor::available_parallelism() - 1, 1, 8);
    for (size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] {
                lower_this_thread_priority(kBackgroundNiceSteps);
                work();
            });
        } catch (const std::system_error&) {
            break;  // fewer workers; with none, requests wait forever as placeholders
        }
    }
}

// Waiting jobs are dropped, not run. A worker mid-decode finishes and delivers that job, then sees
// stopping_ at its next wait and returns, so the join can wait for one decode.
ThumbnailPool::~ThumbnailPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    ready_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// Tickets start at 1 and only grow, so 0 never names a request. Pushing to the back makes this the
// next job taken.
uint64_t ThumbnailPool::request(fs::path path, uint32_t side) {
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        ticket = next_ticket_++;
        queue_.push_back({ticket, std::move(path), side});
    }
    ready_.notify_one();
    return ticket;
}

// An unknown ticket, or one already taken by a worker, changes nothing.
void ThumbnailPool::withdraw(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [ticket](const Job& j) { return j.ticket == ticket; });
}

// Example: tickets {5, 7, 9} are gathered as 9, 7, 5 and appended at the back. Workers take from
// the back, so 5 runs first, then 7, then 9. Tickets not waiting, and repeats of a ticket, are
// skipped.
void ThumbnailPool::promote(const std::vector<uint64_t>& tickets) {
    if (tickets.empty()) return;
    std::lock_guard lock(mutex_);
    std::deque<Job> front;
    // Taken from the back: the first ticket given ends up last in the queue.
    for (auto t = tickets.rbegin(); t != tickets.rend(); ++t) {
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [&](const Job& j) { return j.ticket == *t; });
        if (it == queue_.end()) continue;
        front.push_back(std::move(*it));
        queue_.erase(it);
    }
    for (auto& j : front)
        queue_.push_back(std::move(j));
}

void ThumbnailPool::set_on_finished(std::function<void()> on_finished) {
    std::lock_guard lock(mutex_);
    on_finished_ = std::move(on_finished);
}

// Leaves the list empty, so each result is handed out once.
std::vector<ThumbnailPool::Done> ThumbnailPool::take_finished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

size_t ThumbnailPool::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// The job is taken from the back, newest first. The decode runs outside the lock so that requests
// and withdrawals are not held up. A failed thumbnail still delivers a Done with no pixels, so the
// ticket is always answered unless the push throws.
void ThumbnailPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.back());
            queue_.pop_back();
        }
        Done done{job.ticket, std::nullopt};
        if (auto pixels = make_thumbnail(job.path, job.side, &gate_))
            done.pixels = std::move(*pixels);
        std::lock_guard lock(mutex_);
        try {
            finished_.push_back(std::move(done));
            if (on_finished_) on_finished_();
        } catch (...) {
            // The cell keeps its placeholder.
        }
    }
}

}  // namespace zintavel::gtk
