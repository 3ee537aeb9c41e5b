// The Metadata step's five choices and five categories, what each choice
// writes into the job settings and which choice the settings show.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// In display order.
enum class MetadataChoice : uint8_t { StripAll, Privacy, Photographer, KeepAll, Custom };

struct MetadataChoiceRow {
    MetadataChoice choice;
    std::string_view title;
    std::string_view subtitle;
    std::string_view icon;
};
extern const std::array<MetadataChoiceRow, 5> kMetadataChoices;

struct MetadataCategory {
    std::string_view title;
    std::string_view subtitle;
    std::string_view tooltip;
    bool JobConfig::*flag;
};
extern const std::array<MetadataCategory, 5> kMetadataCategories;

// Writes a choice: its mode, and for Photographer the five flags too.
void apply_metadata_choice(JobConfig& config, MetadataChoice choice);
// The choice that shows `config`: Custom holding exactly the Photographer
// flags reads as Photographer.
MetadataChoice metadata_choice_of(const JobConfig& config);
// Whether the category switches are shown.
bool custom_categories_visible(MetadataChoice choice);

}  // namespace zintavel::gtk
