// Downloads one image address into a folder over HTTP(S) with libsoup,
// bounded in time and size. Blocking: run it on a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zintavel::gtk {

struct DownloadLimits {
    uint64_t max_bytes = 100ull * 1024 * 1024;
    // No byte for this long ends the download; so does the total time.
    std::chrono::seconds idle_timeout{30};
    std::chrono::seconds total_timeout{300};
};

// The saved file (created exclusively, a free name beside a same-named one),
// or none on any failure: a bad address, an error status, a stall, a body
// that is empty or over the cap, or a name without an image extension. A
// failed download leaves no file.
std::optional<std::filesystem::path> download_image(const std::string& url,
                                                    const std::filesystem::path& folder,
                                                    const DownloadLimits& limits = {});

}  // namespace zintavel::gtk
