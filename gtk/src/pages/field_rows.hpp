// Rows bound to one JobConfig field each, described as data: a page lists
// its switch, drop-down, number and text rows in tables of these specs and
// builds them through a FieldRows, which shows the stored values and writes
// each change back.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "state/forms/field_range.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::steps {

// How a row reads and writes its field, as `T`.
template <typename T>
struct FieldAccess {
    T (*read)(const JobConfig&);
    void (*write)(JobConfig&, T);
};

// `Field` read and written as `T`, the stored type converted with
// static_cast, or on writing with `convert` (the form's rule for the value
// as stored) when given.
template <auto Field, typename T, auto convert = nullptr>
constexpr FieldAccess<T> field_access() {
    using Stored = std::remove_cvref_t<decltype(std::declval<JobConfig&>().*Field)>;
    return {[](const JobConfig& c) { return static_cast<T>(c.*Field); },
            [](JobConfig& c, T value) {
                if constexpr (std::is_null_pointer_v<decltype(convert)>)
                    c.*Field = static_cast<Stored>(value);
                else
                    c.*Field = convert(value);
            }};
}

// An empty text leaves the subtitle or tooltip unset.
struct SwitchRowSpec {
    std::string_view title;
    std::string_view subtitle;
    std::string_view tooltip;
    bool JobConfig::*field;
};

// A drop-down row over `items`, storing the index of the item chosen
// (`choice_field` for a typed choice).
struct ChoiceRowSpec {
    std::string_view title;
    std::string_view subtitle;
    std::string_view tooltip;
    std::span<const std::string_view> items;
    ChoiceField field;
};

// A whole-number row; `accessible`, when given, names its spin button.
struct NumberRowSpec {
    std::string_view title;
    std::string_view subtitle;
    std::string_view tooltip;
    std::string_view accessible;
    FieldRange range;
    FieldAccess<double> field;
};

// A one-line text entry row.
struct TextRowSpec {
    std::string_view title;
    std::string_view tooltip;
    std::string JobConfig::*field;
};

// Builds rows from their specs and keeps them showing the stored values.
// Lives as long as the page's widgets (the handlers point at it).
class FieldRows {
  public:
    explicit FieldRows(AppState state) : state_(std::move(state)) {}
    ~FieldRows() { *alive_ = false; }
    FieldRows(const FieldRows&) = delete;
    FieldRows& operator=(const FieldRows&) = delete;

    // Each builds its row showing the stored value, then connects it: a
    // change is written to the field and `changed` runs (when given), except
    // while `syncing`.
    GtkWidget* add(const SwitchRowSpec& spec, std::function<void()> changed = {});
    GtkWidget* add(const ChoiceRowSpec& spec, std::function<void()> changed = {});
    GtkWidget* add(const NumberRowSpec& spec, std::function<void()> changed = {});
    GtkWidget* add(const TextRowSpec& spec, std::function<void()> changed = {});

    // Sets every row from `config`, with `syncing` set so nothing is written back.
    void show(const JobConfig& config);

    // Set while controls are being set from the job settings, so their
    // handlers write nothing; a page's own controls share it.
    bool syncing = false;

  private:
    AppState state_;
    // False once the rows are gone: a row that outlives its page (held by
    // someone else) and changes while disposed runs no handler.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::function<void(const JobConfig&)>> shows_;
};

}  // namespace zintavel::gtk::steps
