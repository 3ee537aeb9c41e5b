// What the window says when a per-user file of the program cannot be read:
// which file, and what that means for this run. Each is said once.
#pragma once

#include <string>

#include "storage/history_store.hpp"

namespace zintavel::gtk {

// config.json: settings not loaded, and not saved over.
inline constexpr const char* kSettingsUnreadableText =
    "Your settings (config.json) could not be read. Zintavel uses its defaults for now and "
    "will not save over the file.";
// session.json: the window starts from its defaults and leaves the file alone.
inline constexpr const char* kSessionUnreadableText =
    "The saved window state (session.json) could not be read. The window starts from its "
    "defaults and will not save over the file.";
// session.json is a link: never replaced by a file of our own.
inline constexpr const char* kSessionLinkText =
    "session.json is a link, so the window's state is not saved: the link stays as it is.";
// config.json is a link out of its folder: settings are never saved through it.
inline constexpr const char* kSettingsLinkText =
    "config.json is a link to a file elsewhere, so your settings are not saved: the link stays "
    "as it is.";
// history.json: the batch has no entry, so Undo cannot take it back; said
// on that batch's results page.
inline constexpr const char* kHistoryUnreadableText =
    "The history (history.json) could not be read or written, so this batch was not "
    "recorded and cannot be undone.";
// history.json reached its size limit: what the save left out to keep it
// readable, said on that batch's results page; empty when nothing was.
inline std::string history_trimmed_text(const storage::HistoryTrim& trim) {
    std::string text = trim.warning();
    if (text.empty()) return text;
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

}  // namespace zintavel::gtk
