#include "intake/download.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <vector>

#include "state/image_intake.hpp"

namespace zintavel::gtk {
namespace {

template <typename T>
struct Unref {
    T* p = nullptr;
    ~Unref() {
        if (p) g_object_unref(p);
    }
};

bool write_all(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::filesystem::path> download(const std::string& url,
                                              const std::filesystem::path& folder,
                                              const DownloadLimits& limits) {
    const std::string name = download_file_name(url);
    if (!is_image_file(name)) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();

    Unref<SoupSession> session{soup_session_new_with_options(
        "timeout", static_cast<guint>(limits.idle_timeout.count()), "idle-timeout",
        static_cast<guint>(limits.idle_timeout.count()), nullptr)};
    Unref<SoupMessage> message{soup_message_new("GET", url.c_str())};
    if (!message.p) return std::nullopt;
    GError* error = nullptr;
    Unref<GInputStream> body{soup_session_send(session.p, message.p, nullptr, &error)};
    if (error) g_error_free(error);
    if (!body.p || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(message.p)))
        return std::nullopt;
    const goffset announced =
        soup_message_headers_get_content_length(soup_message_get_response_headers(message.p));
    if (announced > 0 && static_cast<uint64_t>(announced) > limits.max_bytes) return std::nullopt;

    std::vector<char> bytes;
    char chunk[8192];
    for (;;) {
        if (std::chrono::steady_clock::now() - started > limits.total_timeout) return std::nullopt;
        error = nullptr;
        const gssize n = g_input_stream_read(body.p, chunk, sizeof chunk, nullptr, &error);
        if (n < 0) {
            if (error) g_error_free(error);
            return std::nullopt;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > limits.max_bytes) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty()) return std::nullopt;

    const CreatedFile file = create_exclusive(folder, name);
    if (file.fd < 0) return std::nullopt;
    const bool written = write_all(file.fd, bytes);
    if (close(file.fd) != 0 || !written) {
        unlink(file.path.c_str());
        return std::nullopt;
    }
    return file.path;
}

}  // namespace

std::optional<std::filesystem::path> download_image(const std::string& url,
                                                    const std::filesystem::path& folder,
                                                    const DownloadLimits& limits) {
    try {
        return download(url, folder, limits);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zintavel::gtk
