// The Output page's location line names the folder the batch really writes.
#include "state/forms/output_location.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

TEST(OutputLocation, ChosenElseTheImagesRealFolder) {
    struct Case {
        std::vector<std::filesystem::path> loaded;
        std::vector<std::filesystem::path> excluded;
        std::optional<std::filesystem::path> chosen;
        std::string expected;
        std::string subfolder = "processed";
    };
    const std::vector<Case> cases = {
        {{}, {}, std::nullopt, "processed/ (subfolder next to originals)"},
        {{"/p/trip/a.jpg", "/p/trip/day2/b.jpg"}, {}, std::nullopt, "/p/trip/processed"},
        // Excluded images do not widen the input folder.
        {{"/p/trip/a.jpg", "/q/c.jpg"}, {"/q/c.jpg"}, std::nullopt, "/p/trip/processed"},
        {{"/p/trip/a.jpg"},
         {"/p/trip/a.jpg"},
         std::nullopt,
         "processed/ (subfolder next to originals)"},
        {{"/p/trip/a.jpg"}, {}, "/out/web", "/out/web"},
        // The settings' subfolder, once ignored here and by the batch.
        {{}, {}, std::nullopt, "out2/ (subfolder next to originals)", "out2"},
        {{"/p/trip/a.jpg"}, {}, std::nullopt, "/p/trip/out2", "out2"},
    };
    for (const auto& c : cases) {
        AppState state;
        *state.loaded_files = c.loaded;
        state.excluded_files->insert(c.excluded.begin(), c.excluded.end());
        *state.output_dir = c.chosen;
        state.output_defaults->subfolder = c.subfolder;
        EXPECT_EQ(output_location_text(state), c.expected);
    }
}

// A fixed folder from the settings (the welcome's or the settings dialog's
// choice) is where a new window's batches go until another is chosen.
TEST(OutputLocation, StartsAtTheSettingsFixedFolder) {
    struct Case {
        std::optional<std::string> fixed;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"/home/me/Processed", "/home/me/Processed"},
    };
    for (const auto& c : cases) {
        config::AppConfig settings;
        settings.output_fixed_path = c.fixed;
        EXPECT_EQ(starting_output_dir(settings), c.expected) << c.fixed.value_or("(none)");
    }
}

}  // namespace
}  // namespace zintavel::gtk
