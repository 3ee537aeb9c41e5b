// Rows built from their specs: each shows its stored value once built,
// writes a change through its form's rule and runs its reaction, and being
// shown the settings writes nothing back.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <string_view>

#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "gtk_test_support.hpp"
#include "pages/field_rows.hpp"
#include "state/forms/resize_form.hpp"

namespace zintavel::gtk::steps {
namespace {

class GtkFieldRows : public testing::GtkWindowTest {};

constexpr std::string_view kTestModes[] = {"Exact Size", "Fit Within Box"};
constexpr ChoiceRowSpec kTestModeRow{"Mode", "", "", kTestModes,
                                     choice_field<&JobConfig::resize_mode>()};
constexpr SwitchRowSpec kTestUpscaleRow{"Allow Upscaling", "Enlarge", "Tip",
                                        &JobConfig::allow_upscale};
constexpr NumberRowSpec kTestDpiRow{
    "DPI",
    "",
    "",
    "DPI",
    resize_form::kDpiRange,
    field_access<&JobConfig::output_dpi, double, &resize_form::dpi_from_field>()};
constexpr TextRowSpec kTestTextRow{"Watermark Text", "", &JobConfig::watermark_text};

TEST_F(GtkFieldRows, ShowStoredValuesAndWriteOnlyWhatTheUserChanges) {
    AppState state;
    JobConfig& c = *state.job_config;
    c.resize_mode = ResizeMode::FitInBox;
    c.allow_upscale = true;
    c.output_dpi = 300;
    c.watermark_text = "mine";
    FieldRows rows(state);
    int changes = 0;
    const auto count = [&changes] { ++changes; };
    GtkWidget* mode = g_object_ref_sink(rows.add(kTestModeRow, count));
    GtkWidget* upscale = g_object_ref_sink(rows.add(kTestUpscaleRow, count));
    GtkWidget* dpi = g_object_ref_sink(rows.add(kTestDpiRow, count));
    GtkWidget* text = g_object_ref_sink(rows.add(kTestTextRow, count));

    // Built: each shows the stored value; nothing was written or run.
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(mode)), 1u);
    EXPECT_TRUE(compat::switch_row_get_active(upscale));
    EXPECT_EQ(compat::spin_row_get_value(dpi), 300);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "mine");
    EXPECT_EQ(changes, 0);
    GtkSpinButton* spin = compat::spin_row_get_spin_button(dpi);
    double lower = 0, upper = 0;
    gtk_spin_button_get_range(spin, &lower, &upper);
    EXPECT_EQ(lower, resize_form::kDpiRange.lower);
    EXPECT_EQ(upper, resize_form::kDpiRange.upper);

    // Changed by the user: written (the DPI through its store rule), then the reaction.
    adw_combo_row_set_selected(ADW_COMBO_ROW(mode), 0);
    compat::switch_row_set_active(upscale, false);
    gtk_spin_button_set_digits(spin, 1);
    compat::spin_row_set_value(dpi, 150.7);
    gtk_editable_set_text(GTK_EDITABLE(text), "new");
    EXPECT_EQ(c.resize_mode, ResizeMode::Exact);
    EXPECT_FALSE(c.allow_upscale);
    EXPECT_EQ(c.output_dpi, 150u);
    EXPECT_EQ(c.watermark_text, "new");
    // Each row ran its reaction (a text set is a deletion and an insertion).
    EXPECT_GE(changes, 4);
    const int after_edits = changes;

    // Shown other settings: the rows follow, nothing is written back or run.
    JobConfig other;
    other.resize_mode = ResizeMode::FitInBox;
    other.allow_upscale = true;
    other.output_dpi = 96;
    other.watermark_text = "theirs";
    rows.show(other);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(mode)), 1u);
    EXPECT_TRUE(compat::switch_row_get_active(upscale));
    EXPECT_EQ(compat::spin_row_get_value(dpi), 96);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "theirs");
    EXPECT_EQ(c.output_dpi, 150u);
    EXPECT_EQ(c.resize_mode, ResizeMode::Exact);
    EXPECT_TRUE(!c.allow_upscale && c.watermark_text == "new");
    EXPECT_EQ(changes, after_edits);
    EXPECT_FALSE(rows.syncing);

    for (GtkWidget* w : {mode, upscale, dpi, text})
        g_object_unref(w);
}

}  // namespace
}  // namespace zintavel::gtk::steps
