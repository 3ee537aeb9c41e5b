/*
 * Takes images into the window's loaded files from drops, the file chooser, the clipboard and
 * opened folders, and sets the output folder. Slow work such as folder listings, downloads and PNG
 * encoding goes through run_off_main. It counts each worker in the per-window IntakeData and hands
 * the result back on the main loop, dropping it if is_open says the window has closed. A dropped
 * folder adds its top level first, then asks about subfolders or walks them, by the window's
 * remembered subfolder answer. Every result ends in add_paths, which appends only new paths,
 * refreshes the Images page and may toast the count.
 */
#include "intake/intake_window.hpp"

#include <adwaita.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/channel.hpp"
#include "base/formats.hpp"
#include "compat/dialog.hpp"
#include "compat/file_dialog.hpp"
#include "intake/download.hpp"
#include "state/intake/image_intake.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_wake.hpp"
#include "support/thread_owner.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Unasked until the prompt is answered; the answer then holds for every later folder drop in the
// same window.
enum class SubfolderChoice { Unasked, TopLevelOnly, IncludeSubfolders };

// Per window: the subfolder answer and the count of running workers.
struct IntakeData {
    SubfolderChoice choice = SubfolderChoice::Unasked;
    // Raised when a worker is started, lowered once its result is handled, its channel is found
    // closed, or its thread fails to start.
    size_t pending = 0;
};
// Key under which the IntakeData hangs on the GtkWindow object, so every IntakeWindow for the same
// GtkWindow shares one answer and one count.
constexpr const char* kIntakeKey = "zintavel-intake";

// Creates the IntakeData on first use; g_object_set_data_full deletes it when the GtkWindow is
// finalized or the key is set again.
IntakeData& intake_data(const IntakeWindow& window) {
    auto* data = static_cast<IntakeData*>(g_object_get_data(G_OBJECT(window.window), kIntakeKey));
    if (!data) {
        data = new IntakeData;
        g_object_set_data_full(G_OBJECT(window.window), kIntakeKey, data,
                               [](gpointer p) { delete static_cast<IntakeData*>(p); });
    }
    return *data;
}

// An unset is_open callback counts as a closed window, so no late result is applied to it.
bool is_open(const IntakeWindow& window) {
    return window.is_open && window.is_open();
}

// Without a toast callback nothing is shown; a timeout of 0 asks for the default time.
void toast(const IntakeWindow& window, std::string_view text, int timeout_seconds = 0) {
    if (window.toast) window.toast(text, timeout_seconds);
}

// append_new_paths returns how many of `paths` were new. The Images page is refreshed even when
// none were. With say_added, the toast text is built from the new count and the offered count, and
// an empty text says nothing.
void add_paths(const IntakeWindow& window, const std::vector<fs::path>& paths) {
    const size_t added = append_new_paths(*window.state.loaded_files, paths);
    if (window.refresh_images) window.refresh_images();
    if (window.say_added)
        if (const std::string said = opened_images_text(added, paths.size()); !said.empty())
            toast(window, said);
}

// Runs `work` on its own thread and hands its result to `done` on the main
// loop, woken by the worker as soon as it sent, while the window lives.
template <typename T>
void run_off_main(const IntakeWindow& window, std::function<T()> work,
                  std::function<void(const IntakeWindow&, T)> done) {
    // The worker takes the sender; the wake handler polls the shared receiver each time it is
    // woken.
    auto [tx, rx] = make_channel<T>();
    auto receiver = std::make_shared<Receiver<T>>(std::move(rx));
    // On each wake on the main loop, returning true keeps the handler for the next wake and false
    // ends it. A received value goes to `done`; a channel closed with nothing in it ends the
    // handler with no call.
    auto wake = MainWake::create([window, receiver, done = std::move(done)] {
        if (!is_open(window)) return false;
        if (auto value = receiver->try_receive()) {
            --intake_data(window).pending;
            done(window, std::move(*value));
            return false;
        }
        if (receiver->closed()) {
            --intake_data(window).pending;
            return false;
        }
        return true;
    });
    // Counted before the thread starts; undone below if it cannot start.
    ++intake_data(window).pending;
    const bool started = start_owned_thread(
        [tx = std::move(tx), work = std::move(work), waker = wake->waker()]() mutable {
            try {
                tx.send(work());
            } catch (...) {
                // Nothing sent: the handler sees the channel closed.
            }
            // Close after the send, then wake: the handler tries to receive before it checks for a
            // closed channel, so a sent value is never mistaken for a failure.
            tx.close();
            waker();
        });
    // With no thread, nothing will wake the handler, so the count is undone and the wake is
    // stopped here.
    if (!started) {
        --intake_data(window).pending;
        wake->stop();
    }
}

// Lists `folder` the way `how` says on a worker and adds whatever it finds.
void walk_and_add(const IntakeWindow& window, const fs::path& folder, FolderWalk how) {
    run_off_main<std::vector<fs::path>>(
        window, [folder, how] { return walk_image_folder(folder, how); },
        [](const IntakeWindow& w, std::vector<fs::path> paths) { add_paths(w, paths); });
}

// Closing the dialog counts as "no". "Yes" is remembered and walks only the subfolders, since the
// top level was added already. "No" is remembered and adds nothing more.
void show_subfolder_prompt(const IntakeWindow& window, const fs::path& folder) {
    GtkWidget* alert = compat::alert_dialog_new(
        "Include subfolders?",
        "This folder contains subfolders. Would you like to include images from subfolders too?");
    compat::alert_dialog_add_response(alert, "no", "Top-level Only");
    compat::alert_dialog_add_response(alert, "yes", "Include Subfolders", ADW_RESPONSE_SUGGESTED);
    compat::alert_dialog_set_default_response(alert, "yes");
    compat::alert_dialog_set_close_response(alert, "no");
    compat::alert_dialog_choose(
        alert, GTK_WIDGET(window.window), [window, folder](const std::string& response) {
            // If the window closed while the dialog was up, the answer is neither remembered nor
            // acted on.
            if (!is_open(window)) return;
            if (response == "yes") {
                intake_data(window).choice = SubfolderChoice::IncludeSubfolders;
                walk_and_add(window, folder, {.subfolders_only = true});
            } else {
                intake_data(window).choice = SubfolderChoice::TopLevelOnly;
            }
        });
}

// A folder: its top level at once, then by the remembered answer (asking
// once); the listings run off the main loop.
void drop_folder(const IntakeWindow& window, const fs::path& folder) {
    // What the worker learns in one pass off the main loop: the top-level images and whether any
    // subfolder exists.
    struct Found {
        std::vector<fs::path> top;
        bool has_subfolder = false;
    };
    const SubfolderChoice choice = intake_data(window).choice;
    // With subfolders already chosen, one recursive walk takes the top level and the subfolders
    // together.
    if (choice == SubfolderChoice::IncludeSubfolders) {
        walk_and_add(window, folder, {.recursive = true});
        return;
    }
    run_off_main<Found>(
        window,
        [folder] {
            return Found{walk_image_folder(folder, {}), has_subfolder(folder)};
        },
        [folder](const IntakeWindow& c, Found found) {
            add_paths(c, found.top);
            if (!found.has_subfolder) return;
            // The answer is read again here rather than taken from `choice` above, because a
            // prompt from an earlier drop may have been answered while this listing ran.
            switch (intake_data(c).choice) {
                case SubfolderChoice::Unasked:
                    show_subfolder_prompt(c, folder);
                    break;
                case SubfolderChoice::IncludeSubfolders:
                    walk_and_add(c, folder, {.subfolders_only = true});
                    break;
                // Top-level only: the images added above are all.
                case SubfolderChoice::TopLevelOnly:
                    break;
            }
        });
}

void start_download(const IntakeWindow& window, const std::string& url) {
    const auto folder = window.state.download_folder->get();
    // Without a download folder the address is dropped with no message.
    if (!folder) return;
    run_off_main<std::optional<fs::path>>(
        window, [url, dir = *folder] { return download_image(url, dir); },
        [](const IntakeWindow& c, std::optional<fs::path> path) {
            // A failed download is ignored without a message. A saved file is recorded as a source
            // of the download folder, then added.
            if (!path) return;
            c.state.download_folder->add_source(*path);
            add_paths(c, {*path});
        });
}

// Where the drop target keeps the window it hands drops to.
constexpr const char* kDropWindowKey = "zintavel-intake-window";

// Reads back the IntakeWindow that install_image_drop stored on the target, then takes the value
// by type: a file list, one file, or text that may be an image address. FALSE refuses the drop.
gboolean on_drop(GtkDropTarget* target, const GValue* value, double, double, gpointer) {
    const auto* window = get_data<IntakeWindow>(target, kDropWindowKey);
    if (!window || !is_open(*window)) return FALSE;
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        std::vector<GFile*> files;
        // The list and its GFiles stay owned by the GValue; only borrowed pointers are collected.
        for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next)
            files.push_back(G_FILE(l->data));
        return drop_files(*window, files);
    }
    if (G_VALUE_HOLDS(value, G_TYPE_FILE)) {
        auto* file = G_FILE(g_value_get_object(value));
        return file && drop_files(*window, {file});
    }
    if (G_VALUE_HOLDS(value, G_TYPE_STRING)) {
        const char* text = g_value_get_string(value);
        return text && drop_text(*window, text);
    }
    return FALSE;
}

// Encodes the texture as PNG into a new file `name` (or a free variant) in
// `dir`; runs on a worker. Nothing is left behind on failure.
std::optional<fs::path> write_png(GdkTexture* texture, const fs::path& dir,
                                  const std::string& name) {
    // The PNG bytes are made before any file is created, so an encoding failure leaves nothing on
    // disk.
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    if (!png) return std::nullopt;
    // The returned file holds the path chosen and an fd that is negative when no file could be
    // created.
    const CreatedFile file = create_exclusive(dir, name);
    bool written = file.fd >= 0;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
    // Writes until all bytes are in, retrying on EINTR; a zero or failed write ends the loop as a
    // failure.
    for (gsize done = 0; written && done < size;) {
        const ssize_t n = write(file.fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        if (n > 0) done += static_cast<gsize>(n);
    }
    g_bytes_unref(png);
    // A failed close also counts as a failure.
    if (file.fd >= 0 && close(file.fd) != 0) written = false;
    if (!written) {
        // The partial file is removed only when this call created it.
        if (file.fd >= 0) unlink(file.path.c_str());
        return std::nullopt;
    }
    return file.path;
}

// A texture a worker may read: one in memory as it is, any other (a GL
// texture can only be read on the main thread) copied into memory here.
std::shared_ptr<GdkTexture> texture_for_worker(GdkTexture* texture) {
    GdkTexture* owned = nullptr;
    // A memory texture is only referenced. Any other is downloaded here into 4 bytes per pixel;
    // for example, 100x50 pixels gives a 400-byte stride and a 20000-byte buffer.
    if (GDK_IS_MEMORY_TEXTURE(texture)) {
        owned = GDK_TEXTURE(g_object_ref(texture));
    } else {
        const int width = gdk_texture_get_width(texture);
        const int height = gdk_texture_get_height(texture);
        const gsize stride = static_cast<gsize>(width) * 4;
        auto* pixels = static_cast<guchar*>(g_try_malloc(stride * static_cast<gsize>(height)));
        // A failed allocation returns null, which save_pasted reports as an unsupported format.
        if (!pixels) return nullptr;
        gdk_texture_download(texture, pixels, stride);
        // g_bytes_new_take takes over the buffer; the memory texture holds its own reference to
        // the bytes, so this one is dropped.
        GBytes* bytes = g_bytes_new_take(pixels, stride * static_cast<gsize>(height));
        owned = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
        g_bytes_unref(bytes);
    }
    // The deleter drops the reference once the worker's lambda and every other holder have let go.
    return std::shared_ptr<GdkTexture>(owned, [](GdkTexture* t) { g_object_unref(t); });
}

// Saves the pasted texture as a PNG under a fresh name in the private
// folder; the encoding runs off the main loop.
void save_pasted(const IntakeWindow& window, GdkTexture* texture) {
    const auto folder = window.state.clipboard_folder->get();
    if (!folder) {
        toast(window,
              "Failed to create temporary directory. Check disk space and permissions on /tmp.");
        return;
    }
    // The name comes from the current time in nanoseconds, clamped at zero for a clock before the
    // epoch; create_exclusive picks a free variant if that name is taken.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const std::string name = "clipboard-" + std::to_string(ns) + ".png";
    // Done on the calling main thread before the worker starts, since a texture that is not in
    // memory is read here.
    auto pixels = texture_for_worker(texture);
    if (!pixels) {
        toast(window, "Failed to save clipboard image. The image format may be unsupported.");
        return;
    }
    run_off_main<std::optional<fs::path>>(
        window, [pixels, dir = *folder, name] { return write_png(pixels.get(), dir, name); },
        [](const IntakeWindow& c, std::optional<fs::path> path) {
            if (!path) {
                toast(c, "Failed to save clipboard image. The image format may be unsupported.");
                return;
            }
            // The saved file is recorded as a source of the clipboard folder, then added and
            // announced for 2 seconds.
            c.state.clipboard_folder->add_source(*path);
            add_paths(c, {*path});
            toast(c, "Pasted image from clipboard", 2);
        });
}

}  // namespace

// A file with a local path is always taken, even when it is neither a folder nor an image. A file
// without one is taken only when its URI reads as an image address, which is then downloaded.
// Folders go to drop_folder one by one; plain images are added together at the end. Returns
// whether anything was taken.
bool drop_files(const IntakeWindow& window, const std::vector<GFile*>& files) {
    bool taken = false;
    std::vector<fs::path> images;
    for (GFile* file : files) {
        char* local = g_file_get_path(file);
        if (!local) {
            // A browser's file list of web addresses: download the address.
            char* uri = g_file_get_uri(file);
            if (uri && is_image_url(uri)) {
                start_download(window, std::string(trim_text(uri)));
                taken = true;
            }
            g_free(uri);
            continue;
        }
        const fs::path path(local);
        g_free(local);
        taken = true;
        struct stat st;
        // A path that stat cannot read is tested as an image file rather than as a folder.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            drop_folder(window, path);
        else if (is_image_file(path))
            images.push_back(path);
    }
    // Runs even with no images when only folders or downloads were taken.
    if (taken) add_paths(window, images);
    return taken;
}

bool drop_text(const IntakeWindow& window, const std::string& text) {
    // Text is taken only when it reads as an image address; its trimmed form is downloaded.
    if (!is_image_url(text)) return false;
    start_download(window, std::string(trim_text(text)));
    return true;
}

void add_image_folder(const IntakeWindow& window, const fs::path& folder) {
    // Same path as a dropped folder, subfolder prompt included.
    drop_folder(window, folder);
}

size_t intake_pending(const IntakeWindow& window) {
    // Workers started by run_off_main for this window and not yet finished.
    return intake_data(window).pending;
}

void install_image_drop(GtkWidget* area, const IntakeWindow& window) {
    // A null area gets no drop target.
    if (!area) return;
    GtkDropTarget* target =
        gtk_drop_target_new(G_TYPE_INVALID, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    GType types[] = {GDK_TYPE_FILE_LIST, G_TYPE_FILE, G_TYPE_STRING};
    gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
    gtk_drop_target_set_preload(target, TRUE);
    // Kept on the target under kDropWindowKey for on_drop to read back.
    set_data(target, kDropWindowKey, window);
    g_signal_connect(target, "drop", G_CALLBACK(on_drop), nullptr);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(target));
}

void open_file_chooser(const IntakeWindow& window) {
    // Every known image type, then any image type, so the filter takes all
    // that the window takes in.
    static const std::vector<std::string> kMimeTypes = [] {
        std::vector<std::string> types;
        for (std::string_view type : known_image_mime_types())
            types.emplace_back(type);
        types.emplace_back("image/*");
        return types;
    }();
    compat::file_dialog_open_multiple(window.window, "Select Images",
                                      {compat::FileFilter{"Image files", {}, kMimeTypes}},
                                      [window](std::vector<fs::path> chosen) {
                                          // A closed window or an empty choice adds nothing.
                                          if (!is_open(window) || chosen.empty()) return;
                                          add_paths(window, chosen);
                                      });
}

void open_output_chooser(const IntakeWindow& window) {
    compat::file_dialog_select_folder(window.window, "Choose Output Folder",
                                      [window](std::optional<fs::path> folder) {
                                          if (!is_open(window) || !folder) return;
                                          *window.state.output_dir = *folder;
                                          if (window.show_output_dir)
                                              window.show_output_dir(*folder);
                                      });
}

void paste_images_from_clipboard(const IntakeWindow& window) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window.window));
    // A heap copy of the IntakeWindow travels as the async call's user data; the callback takes it
    // into a unique_ptr, so it is freed on every path.
    auto* held = new IntakeWindow(window);
    gdk_clipboard_read_texture_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            std::unique_ptr<IntakeWindow> window(static_cast<IntakeWindow*>(p));
            GError* error = nullptr;
            GdkTexture* texture =
                gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, &error);
            // The error is only freed; a null texture is what selects the message below.
            if (error) g_error_free(error);
            // A texture that arrives after the window closed is released without saving.
            if (!is_open(*window)) {
                if (texture) g_object_unref(texture);
                return;
            }
            if (!texture) {
                toast(*window,
                      "No image found in clipboard. Copy an image first, then try pasting again.");
                return;
            }
            save_pasted(*window, texture);
            // save_pasted has already taken its own reference or memory copy of the texture, so
            // this reference can go.
            g_object_unref(texture);
        },
        held);
}

}  // namespace zintavel::gtk
