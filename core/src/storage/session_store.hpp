// The desktop program's window session and its store, session.json in the
// configuration directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace zintavel::storage {

// The default value is the empty session.
struct SessionState {
    std::optional<std::string> last_input_dir;
    std::optional<std::string> last_output_dir;
    std::optional<std::string> last_preset_name;
    uint32_t current_step = 0;
    std::optional<int32_t> window_width;
    std::optional<int32_t> window_height;
    bool window_maximized = false;
    std::optional<bool> resize_enabled;
    std::optional<uint32_t> resize_width;
    std::optional<uint32_t> resize_height;
    // The Resize step's unit by its variant name, and its percentages.
    std::optional<std::string> resize_unit;
    std::optional<uint32_t> resize_width_percent;
    std::optional<uint32_t> resize_height_percent;
    std::optional<bool> adjustments_enabled;
    std::optional<bool> convert_enabled;
    // Variant names as the desktop program writes them; not checked here.
    std::optional<std::string> convert_format;
    std::optional<bool> compress_enabled;
    std::optional<std::string> quality_preset;
    std::optional<bool> metadata_enabled;
    std::optional<std::string> metadata_mode;
    std::optional<bool> watermark_enabled;
    std::optional<bool> rename_enabled;
    std::optional<std::string> last_seen_version;
    // Open (true) or closed state of each collapsible section.
    std::map<std::string, bool> expanded_sections;

    // The pretty JSON text, or the writer's message.
    std::expected<std::string, std::string> to_json() const;
    // The record from JSON text (missing keys take their empty values), or
    // the reader's message with its position.
    static std::expected<SessionState, std::string> from_json(std::string_view text);

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

class SessionStore {
  public:
    // The store for session.json in the configuration directory; touches no file.
    SessionStore();
    explicit SessionStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The empty session when the file does not exist.
    Result<SessionState> load() const;
    Result<void> save(const SessionState& state) const;

  private:
    std::filesystem::path path_;
};

}  // namespace zintavel::storage
