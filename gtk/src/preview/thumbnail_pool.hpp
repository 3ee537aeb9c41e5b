// Small pictures of loaded images, decoded off the main thread by a fixed
// number of workers at reduced scale (the JPEG decoder's shrink-on-load),
// with the newest strip's requests first: a new batch drops the requests
// still waiting. Results return through a channel the main loop polls.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "preview/compression_render.hpp"

namespace zintavel::gtk::preview {

// The centre square of the image scaled so its shorter side is `edge`
// pixels (never enlarged).
SharedPixels load_thumbnail(const std::filesystem::path& path, uint32_t edge);

class ThumbnailPool {
  public:
    struct Done {
        uint64_t batch = 0;
        size_t slot = 0;
        std::filesystem::path path;
        SharedPixels pixels;  // null when the file could not be read
    };

    ThumbnailPool(unsigned threads, uint32_t edge);
    ~ThumbnailPool();
    ThumbnailPool(const ThumbnailPool&) = delete;
    ThumbnailPool& operator=(const ThumbnailPool&) = delete;

    // Replaces every waiting request with these (slot = position in `paths`).
    void request(uint64_t batch, const std::vector<std::filesystem::path>& paths);
    std::optional<Done> try_take() { return receiver_.try_receive(); }
    // True while requests wait or run.
    bool busy() const;

  private:
    struct Task {
        uint64_t batch;
        size_t slot;
        std::filesystem::path path;
    };
    ThumbnailPool(unsigned threads, uint32_t edge,
                  std::pair<Sender<Done>, Receiver<Done>> channel);
    void worker();

    unsigned thread_count_;
    uint32_t edge_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    Sender<Done> sender_;
    Receiver<Done> receiver_;
};

}  // namespace zintavel::gtk::preview
