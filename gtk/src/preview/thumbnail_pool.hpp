// Thumbnails for the image grid, made on a pool of worker threads below the
// main thread's priority. The newest request is served first (the cells
// just scrolled into view), a request can be withdrawn while it waits (its
// cell was rebound), and the main loop collects finished pictures without
// waiting. JPEGs decode at a reduced scale; decodes are admitted against a
// memory budget, since a progressive JPEG holds all its coefficients however
// small the picture asked of it. No GTK here, the page makes the textures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <span>

#include "base/error.hpp"
#include "engine/memory_gate.hpp"

namespace zintavel::gtk {

inline constexpr uint32_t kThumbnailSide = 240;
// Decodes in flight at once may hold this much between them (one decode
// that needs more runs alone).
inline constexpr uint64_t kThumbnailMemoryBudget = uint64_t{128} << 20;

// 8-bit RGBA, straight alpha, rows contiguous.
struct ThumbnailPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The picture of `path` scaled to fit side x side (smaller ones enlarged),
// or the reason there is none. Only regular files are opened. With a gate,
// the decode waits for room for its estimated need first.
Result<ThumbnailPixels> make_thumbnail(const std::filesystem::path& path,
                                       uint32_t side = kThumbnailSide, MemoryGate* gate = nullptr);

// What a JPEG's header says about decoding it, from the file's first bytes.
struct JpegHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool progressive = false;
    // The whole picture's DCT coefficients, which a progressive decode keeps.
    uint64_t coefficient_bytes = 0;
};
std::optional<JpegHeader> read_jpeg_header(std::span<const uint8_t> head);

// The peak memory of decoding `path` (of `file_bytes`) for a thumbnail of
// `side`, on the safe side.
uint64_t thumbnail_memory_estimate(const std::filesystem::path& path, uint64_t file_bytes,
                                   uint32_t side = kThumbnailSide);

class ThumbnailPool {
  public:
    struct Done {
        uint64_t ticket = 0;
        std::optional<ThumbnailPixels> pixels;  // none: no thumbnail for this file
    };

    // `threads` 0 picks a count from the processors, leaving one for the
    // main thread.
    explicit ThumbnailPool(size_t threads = 0, uint64_t memory_budget = kThumbnailMemoryBudget);
    ~ThumbnailPool();
    ThumbnailPool(const ThumbnailPool&) = delete;
    ThumbnailPool& operator=(const ThumbnailPool&) = delete;

    // Queues a thumbnail of `side` pixels at most; the returned ticket
    // names its result.
    uint64_t request(std::filesystem::path path, uint32_t side = kThumbnailSide);
    // Withdraws a request that has not started; one already running still
    // delivers, and the caller drops it by its ticket.
    void withdraw(uint64_t ticket);
    // Serves these waiting requests before all others (cells in view), in
    // the order given, the first soonest.
    void promote(const std::vector<uint64_t>& tickets);
    // Called on a worker after each result is added, e.g. to wake the main
    // loop. Set it before the first request.
    void set_on_finished(std::function<void()> on_finished);
    // The results finished since the last call.
    std::vector<Done> take_finished();

    size_t thread_count() const { return threads_.size(); }
    size_t pending() const;
    // The most decode memory admitted at once so far.
    uint64_t peak_admitted() const { return gate_.peak(); }

  private:
    struct Job {
        uint64_t ticket;
        std::filesystem::path path;
        uint32_t side;
    };
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;  // newest at the back, taken from the back
    std::vector<Done> finished_;
    std::function<void()> on_finished_;
    uint64_t next_ticket_ = 1;
    bool stopping_ = false;
    MemoryGate gate_;
    std::vector<std::thread> threads_;
};

}  // namespace zintavel::gtk
