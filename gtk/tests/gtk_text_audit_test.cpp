// Everything a user reads is display text: no enumeration or field name
// ("StripAll", "Png", "resize_width") and no "1 images" on any page or
// dialog, with the settings that once showed such names switched on.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <regex>

#include "gtk_dialogs_support.hpp"
#include "state/model/wizard_steps.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using testing::GtkDialogTest;

class GtkTextAudit : public GtkDialogTest {};

// The internal names that once reached the screen, as whole words, and
// counts of one in the plural.
const std::regex& internal_name() {
    static const std::regex pattern(
        R"(\b(StripAll|KeepAll|PauseOnError|SkipAndContinue|AutoRename|Png|Jpeg|Avif|Tiff|Bmp)\b)"
        R"(|(^|[^{\w])[a-z]+_[a-z_]+\b|(^|[^0-9])1 (images|files|errors)\b)");
    return pattern;
}

void audit(const std::vector<std::string>& texts, const std::string& where) {
    for (const auto& t : texts)
        EXPECT_FALSE(std::regex_search(t, internal_name())) << where << ": \"" << t << "\"";
}

TEST_F(GtkTextAudit, PagesAndDialogsShowNoInternalNames) {
    GtkWindow* w = open_window();
    WindowContext& c = *window_context(w);
    JobConfig& job = *c.state.job_config;
    for (const auto& step : kWizardSteps)
        if (step.enabled) job.*step.enabled = true;
    job.convert_format = ImageFormat::Png;
    job.metadata_mode = MetadataMode::StripAll;
    const auto image = home_ / "one.png";
    ASSERT_TRUE(g_file_set_contents(image.c_str(), "x", 1, nullptr));
    c.state.loaded_files->push_back(image);

    for (const auto& step : kWizardSteps) {
        show_step(c, step.id);
        ASSERT_TRUE(
            testing::pump_until([&] { return c.state.wizard->current_step == step.index(); }));
        audit(testing::label_texts(GTK_WIDGET(w)), std::string(step.name));
    }
    struct Dialog {
        const char* action;
        const char* title;
    } dialogs[] = {{"show-settings", "Settings"},
                   {"show-history", "Processing History"},
                   {"save-preset", "Save as Preset"},
                   {"show-shortcuts", "Keyboard Shortcuts"}};
    for (const auto& d : dialogs) {
        act(w, d.action);
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(testing::pump_until([&] { return (dialog = toplevel(d.title)) != nullptr; }))
            << d.title;
        if (!dialog) continue;
        audit(testing::label_texts(dialog), d.title);
        gtk_window_close(GTK_WINDOW(dialog));
    }
}

}  // namespace
}  // namespace zintavel::gtk
