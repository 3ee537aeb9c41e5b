/*
 * Downloads one image in checked steps. The name taken from the address must have an image
 * extension, and the response must succeed and fit the size cap. The body is then read in chunks
 * under the size cap and the total time limit, and only after that is a new file created and
 * written. download_image wraps this so that any thrown exception also yields none.
 */
#include "intake/download.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <vector>

#include "state/intake/image_intake.hpp"
#include "storage/file_io.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk {
namespace {

std::optional<std::filesystem::path> download(const std::string& url,
                                              const std::filesystem::path& folder,
                                              const DownloadLimits& limits) {
    const std::string name = download_file_name(url);
    // The extension is checked first, so no request is made for a name that is not an image.
    if (!is_image_file(name)) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();

    const auto session = Ref<SoupSession>::adopt(soup_session_new_with_options(
        "timeout", static_cast<guint>(limits.idle_timeout.count()), "idle-timeout",
        static_cast<guint>(limits.idle_timeout.count()), nullptr));
    const auto message = Ref<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    // A null message means the address could not be parsed.
    if (!message) return std::nullopt;
    GError* error = nullptr;
    const auto body =
        Ref<GInputStream>::adopt(soup_session_send(session.get(), message.get(), nullptr, &error));
    if (error) g_error_free(error);
    if (!body || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(message.get())))
        return std::nullopt;
    const goffset announced =
        soup_message_headers_get_content_length(soup_message_get_response_headers(message.get()));
    // Content-Length is not positive when the server sends none, so only a stated length is
    // checked here; the loop still counts every byte.
    if (announced > 0 && static_cast<uint64_t>(announced) > limits.max_bytes) return std::nullopt;

    std::vector<char> bytes;
    char chunk[8192];
    for (;;) {
        // Checked before each read, so a read that blocks can run up to the idle timeout past the
        // total.
        if (std::chrono::steady_clock::now() - started > limits.total_timeout) return std::nullopt;
        error = nullptr;
        const gssize n = g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, &error);
        if (n < 0) {
            if (error) g_error_free(error);
            return std::nullopt;
        }
        if (n == 0) break;
        // Example: with the 100 MiB cap and 100 MiB minus 100 bytes already held, a full 8192-byte
        // chunk would pass the cap, so the download fails rather than being cut short.
        if (bytes.size() + static_cast<size_t>(n) > limits.max_bytes) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty()) return std::nullopt;

    const CreatedFile file = create_exclusive(folder, name);
    if (file.fd < 0) return std::nullopt;
    const bool written = !storage::write_all(file.fd, {bytes.data(), bytes.size()});
    // A failed write or close removes the created file, so no partial file is left behind.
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
