// Window state helpers: remembered sections.
#include "state/model/app_state.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

// With nothing tracked, the plain state reports the section collapsed and the detailed one
// expanded. Once a section is tracked, the stored choice overrides that mode default.
TEST(AppState, SectionExpandedFallsBackToSkillLevel) {
    AppState simple;
    AppState detailed;
    detailed.detailed_mode = true;
    EXPECT_FALSE(simple.is_section_expanded(section_keys::kRenameVariables));
    EXPECT_TRUE(detailed.is_section_expanded(section_keys::kRenameVariables));
    detailed.track_section_expanded(section_keys::kRenameVariables, false);
    EXPECT_FALSE(detailed.is_section_expanded(section_keys::kRenameVariables));
    // Copies share the cell.
    AppState copy = detailed;
    // kResizeAdvanced was never tracked on detailed, so reading false there shows that the copy's
    // write reached the original.
    copy.track_section_expanded(section_keys::kResizeAdvanced, false);
    EXPECT_FALSE(detailed.is_section_expanded(section_keys::kResizeAdvanced));
}

// Every mode's name maps back to the same mode, while a near-miss spelling yields nullopt.
TEST(AppState, MetadataModeNames) {
    for (size_t i = 0; i < MetadataMode::kCount; ++i) {
        const MetadataMode m(static_cast<MetadataMode::Value>(i));
        EXPECT_EQ(MetadataMode::from_name(m.name()), m);
    }
    EXPECT_EQ(MetadataMode::from_name("stripall"), std::nullopt);
}

}  // namespace
}  // namespace zintavel::gtk
