/*
 * Connects the five metadata presets to JobConfig. Photographer has no mode of its own: it is
 * stored as Custom with a fixed set of strip flags, reached through kMetadataCategories' member
 * pointers. metadata_choice_of reverses apply_metadata_choice by recognising those flags, so any
 * Custom config whose five flags match reads back as Photographer. The category table's order must
 * match kPhotographerFlags.
 */
#include "state/forms/metadata_choices.hpp"

namespace zintavel::gtk {

const std::array<MetadataChoiceRow, 5> kMetadataChoices = {{
    {MetadataChoice::StripAll, "Strip All", "Remove all metadata - smallest files, maximum privacy",
     "user-trash-symbolic"},
    {MetadataChoice::Privacy, "Privacy Mode", "Strip GPS and camera serial, keep copyright",
     "security-medium-symbolic"},
    {MetadataChoice::Photographer, "Photographer",
     "Keep copyright and camera model, strip GPS and software", "camera-photo-symbolic"},
    {MetadataChoice::KeepAll, "Keep All", "Preserve all original metadata", "emblem-ok-symbolic"},
    {MetadataChoice::Custom, "Custom", "Choose exactly which metadata categories to strip",
     "emblem-system-symbolic"},
}};

const std::array<MetadataCategory, 5> kMetadataCategories = {{
    {"GPS / Location", "GPS coordinates, location name, altitude",
     "Strip GPS coordinates, location name, and altitude", &JobConfig::strip_gps},
    {"Camera Info", "Camera model, serial number, lens data",
     "Strip camera model, serial number, and lens data", &JobConfig::strip_camera},
    {"Software", "Editing software, processing history",
     "Strip editing software and processing history", &JobConfig::strip_software},
    {"Timestamps", "Date taken, date modified, date digitized",
     "Strip date taken, date modified, date digitized", &JobConfig::strip_timestamps},
    {"Copyright / Author", "Copyright notice, artist name, credits",
     "Strip copyright notice, artist name, and credits", &JobConfig::strip_copyright},
}};

namespace {
// GPS and software go; camera model, dates and authorship stay.
constexpr bool kPhotographerFlags[5] = {true, false, true, false, false};

// Any one flag that differs means plain Custom.
bool holds_photographer_flags(const JobConfig& c) {
    for (size_t i = 0; i < kMetadataCategories.size(); ++i)
        if (c.*kMetadataCategories[i].flag != kPhotographerFlags[i]) return false;
    return true;
}
}  // namespace

// Only Photographer writes the flags. The other choices change the mode alone, so switching to
// Custom keeps whatever flags were last set.
void apply_metadata_choice(JobConfig& config, MetadataChoice choice) {
    switch (choice) {
        case MetadataChoice::StripAll:
            config.metadata_mode = MetadataMode::StripAll;
            break;
        case MetadataChoice::Privacy:
            config.metadata_mode = MetadataMode::Privacy;
            break;
        case MetadataChoice::KeepAll:
            config.metadata_mode = MetadataMode::KeepAll;
            break;
        case MetadataChoice::Custom:
            config.metadata_mode = MetadataMode::Custom;
            break;
        case MetadataChoice::Photographer:
            config.metadata_mode = MetadataMode::Custom;
            for (size_t i = 0; i < kMetadataCategories.size(); ++i)
                config.*kMetadataCategories[i].flag = kPhotographerFlags[i];
            break;
    }
}

MetadataChoice metadata_choice_of(const JobConfig& config) {
    switch (config.metadata_mode) {
        case MetadataMode::StripAll:
            return MetadataChoice::StripAll;
        case MetadataMode::Privacy:
            return MetadataChoice::Privacy;
        case MetadataMode::KeepAll:
            return MetadataChoice::KeepAll;
        case MetadataMode::Custom:
            // Custom flags that happen to equal the Photographer set show the Photographer choice.
            return holds_photographer_flags(config) ? MetadataChoice::Photographer
                                                    : MetadataChoice::Custom;
    }
    // Reached only by a mode outside the enum.
    return MetadataChoice::StripAll;
}

bool custom_categories_visible(MetadataChoice choice) {
    // Photographer is stored as Custom but still hides the category switches.
    return choice == MetadataChoice::Custom;
}

}  // namespace zintavel::gtk
