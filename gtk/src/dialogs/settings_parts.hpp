// The Settings dialog's parts: its state while open, the row helpers its
// pages share, and the pages built in files of their own.
#pragma once

#include <adwaita.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/config.hpp"
#include "state/forms/settings_form.hpp"

namespace zintavel::gtk::settings_parts {

struct Dialog {
    config::AppConfig loaded;
    // False when config.json could not be read: nothing is saved then.
    bool may_save = true;
    bool saved = false;
    std::function<void(const config::AppConfig&)> on_saved;
    SettingsForm form;
    std::vector<std::string> watch_presets;
    GtkWidget* watch_list = nullptr;
    GtkWidget* watch_empty = nullptr;
    // Controls "Reset to Defaults" sets.
    GtkWidget* location = nullptr;
    GtkWidget* subfolder = nullptr;
    GtkWidget* fixed_row = nullptr;
    GtkWidget* overwrite = nullptr;
    GtkWidget* remember = nullptr;
    GtkWidget* detail = nullptr;
    GtkWidget* threads = nullptr;
    GtkWidget* on_error = nullptr;
    GtkWidget* high_contrast = nullptr;
    GtkWidget* large_text = nullptr;
    GtkWidget* reduced_motion = nullptr;
    GtkWidget* notify = nullptr;
    GtkWidget* sound = nullptr;
    GtkWidget* auto_open = nullptr;
};
using DialogPtr = std::shared_ptr<Dialog>;

std::vector<std::string> items_of(std::span<const std::string_view> items);
// A drop-down row showing its choice as subtitle, at `selected`.
GtkWidget* combo(const char* title, const char* subtitle, std::span<const std::string_view> items,
                 size_t selected);
void on_selected(GtkWidget* row, std::function<void(size_t)> changed);
// A switch row named by its title, at `active`, calling `changed` on each flip.
GtkWidget* switch_row(const char* title, const char* subtitle, bool active,
                      std::function<void(bool)> changed);
GtkWidget* suffix_button(GtkWidget* button);
void add(GtkWidget* group, GtkWidget* row);
GtkWidget* page(const char* title, const char* icon);
void add_group(GtkWidget* p, GtkWidget* group);

// The Watch Folders page: the list of watched folders, each an expander row
// with its preset, subfolder switch and removal, and the add button.
GtkWidget* build_watch_page(const DialogPtr& d);

}  // namespace zintavel::gtk::settings_parts
