// The Metadata step's choices, the choice the settings show, and the job's
// metadata record.
#include "state/forms/metadata_choices.hpp"

#include <gtest/gtest.h>

#include "state/job/batch_job.hpp"

namespace zintavel::gtk {
namespace {

using MC = MetadataConfig;

// What job assembly makes of the settings' metadata choice.
MetadataConfig job_metadata(const JobConfig& config) {
    return *build_processing_job({"/in/a.jpg"}, std::nullopt, config).metadata;
}

TEST(MetadataChoices, ChoiceToSettingsToJob) {
    struct Case {
        MetadataChoice choice;
        MetadataMode mode;
        MetadataConfig job;
        bool categories_shown;
    };
    // Flags start all true (the defaults); only Photographer rewrites them.
    const Case cases[] = {
        {MetadataChoice::StripAll, MetadataMode::StripAll, MC::StripAll{}, false},
        {MetadataChoice::Privacy, MetadataMode::Privacy, MC::Privacy{}, false},
        {MetadataChoice::KeepAll, MetadataMode::KeepAll, MC::KeepAll{}, false},
        {MetadataChoice::Custom, MetadataMode::Custom, MC::Custom{true, true, true, true, true},
         true},
        {MetadataChoice::Photographer, MetadataMode::Custom,
         MC::Custom{true, false, true, false, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        JobConfig config;
        apply_metadata_choice(config, c.choice);
        EXPECT_EQ(config.metadata_mode, c.mode);
        EXPECT_EQ(job_metadata(config), c.job);
        EXPECT_EQ(metadata_choice_of(config), c.choice);
        EXPECT_EQ(custom_categories_visible(c.choice), c.categories_shown);
    }
}

TEST(MetadataChoices, OtherModesKeepTheFlags) {
    JobConfig config;
    apply_metadata_choice(config, MetadataChoice::Photographer);
    apply_metadata_choice(config, MetadataChoice::StripAll);
    EXPECT_FALSE(config.strip_camera);
    apply_metadata_choice(config, MetadataChoice::Custom);
    // The Photographer flags are still there, so the settings read as Photographer again.
    EXPECT_EQ(metadata_choice_of(config), MetadataChoice::Photographer);
    config.strip_timestamps = true;
    EXPECT_EQ(metadata_choice_of(config), MetadataChoice::Custom);
    EXPECT_EQ(job_metadata(config), (MC::Custom{true, false, true, true, false}));
}

}  // namespace
}  // namespace zintavel::gtk
