// The guided tour's stops and how it passes missing parts of the window; the
// help windows' tables.
#include <gtest/gtest.h>

#include <set>

#include "state/model/wizard_steps.hpp"
#include "state/texts/help_content.hpp"
#include "state/texts/tour_stops.hpp"

namespace zintavel::gtk {
namespace {

TEST(TourStops, StopsPointAtTheWindowPartsInOrder) {
    const std::vector<std::pair<TourTarget, TourSide>> expected = {
        {TourTarget::Content, TourSide::Bottom},    {TourTarget::StepIndicator, TourSide::Bottom},
        {TourTarget::NextButton, TourSide::Top},    {TourTarget::MenuButton, TourSide::Bottom},
        {TourTarget::HelpButton, TourSide::Bottom},
    };
    ASSERT_EQ(kTourStops.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(kTourStops[i].target, expected[i].first) << i;
        EXPECT_EQ(kTourStops[i].side, expected[i].second) << i;
    }
    EXPECT_EQ(tour_counter(3), "4 of 5");
    EXPECT_EQ(tour_accessible_label(1, "Track Your Progress"),
              "Tour step 2 of 5: Track Your Progress");
    const auto dots = tour_dots(3);
    EXPECT_EQ(dots[3], "●");
    EXPECT_EQ(std::count(dots.begin(), dots.end(), "○"), 4);
    EXPECT_FALSE(is_last_tour_stop(3));
    EXPECT_TRUE(is_last_tour_stop(4));
}

// The stop on the pages once explained the Workflow page while the Images
// page was shown: it speaks of the page shown, the other stops of their part.
TEST(TourStops, EachStopDescribesWhatItPointsAt) {
    struct Case {
        size_t stop;
        StepId shown;
        std::string_view title;
    } cases[] = {
        {0, StepId::Workflow, "Choose a Workflow"},
        {0, StepId::Images, "Add Your Images"},
        {0, StepId::Resize, "Resize"},
        {0, StepId::Output, "Output & Process"},
        {1, StepId::Images, "Track Your Progress"},
        {3, StepId::Images, "Main Menu"},
        {4, StepId::Workflow, "Get Help"},
    };
    for (const auto& c : cases) {
        const TourStopText says = tour_stop_text(c.stop, c.shown);
        EXPECT_EQ(says.title, c.title) << c.stop << " on " << wizard_step(c.shown).name;
        EXPECT_FALSE(says.text.empty());
    }
    // Every page reads its own text, and only the first page speaks of presets.
    for (const auto& step : kWizardSteps) {
        const auto text = tour_stop_text(0, step.id).text;
        EXPECT_EQ(text.find("preset") != std::string_view::npos, step.id == StepId::Workflow)
            << step.name;
    }
    // The main menu holds no preset management.
    EXPECT_EQ(tour_stop_text(3, StepId::Workflow).text.find("preset"), std::string_view::npos);
}

TEST(TourStops, MissingTargetsAreSkipped) {
    struct Case {
        size_t from;
        std::set<TourTarget> missing;
        std::optional<size_t> shown;
    };
    const std::vector<Case> cases = {
        {0, {}, 0},
        {1, {TourTarget::StepIndicator}, 2},
        {3, {TourTarget::MenuButton, TourTarget::HelpButton}, std::nullopt},
        {5, {}, std::nullopt},
        {0,
         {TourTarget::Content, TourTarget::StepIndicator, TourTarget::NextButton,
          TourTarget::MenuButton, TourTarget::HelpButton},
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_tour_stop(c.from, [&](TourTarget t) { return !c.missing.contains(t); }),
                  c.shown)
            << c.from;
}

TEST(HelpContent, ShortcutTableAndWhatsNew) {
    const auto groups = shortcut_groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Wizard Navigation");
    EXPECT_EQ(groups[2].title, "Application");
    size_t rows = 0;
    for (const auto& g : groups)
        rows += g.rows.size();
    EXPECT_EQ(rows, 13u);  // no Delete row: the grid has no selection to remove
    EXPECT_EQ(groups[1].rows[3].accelerator, "<Control><Shift>a");
    EXPECT_EQ(whats_new_rows().size(), 8u);
    EXPECT_EQ(whats_new_rows().front().title, "Wizard workflow");
}

TEST(HelpContent, EveryStepHasItsOwnHelp) {
    std::set<std::string_view> texts;
    for (const auto& step : kWizardSteps) {
        const StepHelp help = step_help(step.index());
        EXPECT_EQ(help.title, step.name);
        EXPECT_EQ(help.icon, step.icon);
        // A first sentence and more than one paragraph.
        EXPECT_NE(help.text.find("\n\n"), std::string_view::npos) << step.name;
        texts.insert(help.text);
    }
    EXPECT_EQ(texts.size(), kStepCount);
    EXPECT_EQ(step_help(9).icon, "folder-download-symbolic");
    EXPECT_TRUE(step_help(9).text.starts_with("Review and start processing."));
    for (size_t past : {size_t{10}, size_t{1000}}) {
        EXPECT_EQ(step_help(past).title, "Help");
        EXPECT_EQ(step_help(past).text, "No help available for this step.");
    }
}

}  // namespace
}  // namespace zintavel::gtk
