// Thumbnails for the image grid, made on a small pool of worker threads.
// The newest request is served first (the cells just scrolled into view), a
// request can be withdrawn while it waits (its cell was rebound), and the
// main loop collects finished pictures without waiting. JPEGs decode at a
// reduced scale; no GTK here, the page turns the pixels into a texture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.hpp"

namespace zintavel::gtk {

inline constexpr uint32_t kThumbnailSide = 240;

// 8-bit RGBA, straight alpha, rows contiguous.
struct ThumbnailPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The picture of `path` scaled to fit side x side (smaller ones enlarged),
// or the reason there is none. Only regular files are opened.
Result<ThumbnailPixels> make_thumbnail(const std::filesystem::path& path,
                                       uint32_t side = kThumbnailSide);

class ThumbnailPool {
  public:
    struct Done {
        uint64_t ticket = 0;
        std::optional<ThumbnailPixels> pixels;  // none: no thumbnail for this file
    };

    // `threads` 0 picks a small count from the processors.
    explicit ThumbnailPool(size_t threads = 0);
    ~ThumbnailPool();
    ThumbnailPool(const ThumbnailPool&) = delete;
    ThumbnailPool& operator=(const ThumbnailPool&) = delete;

    // Queues a thumbnail; the returned ticket names its result.
    uint64_t request(std::filesystem::path path);
    // Withdraws a request that has not started; one already running still
    // delivers, and the caller drops it by its ticket.
    void withdraw(uint64_t ticket);
    // Serves these waiting requests before all others (cells in view), in
    // the order given, the first soonest.
    void promote(const std::vector<uint64_t>& tickets);
    // The results finished since the last call.
    std::vector<Done> take_finished();

    size_t thread_count() const { return threads_.size(); }
    size_t pending() const;

  private:
    struct Job {
        uint64_t ticket;
        std::filesystem::path path;
    };
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;  // newest at the back, taken from the back
    std::vector<Done> finished_;
    uint64_t next_ticket_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zintavel::gtk
