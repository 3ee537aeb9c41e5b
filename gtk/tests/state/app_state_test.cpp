// Window state helpers: byte sizes for display and remembered sections.
#include "state/app_state.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

TEST(AppState, FormatSize) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KB"},
        {1536, "1.5 KB"},    {1048575, "1024.0 KB"},  // rounded, not carried into MB
        {1048576, "1.0 MB"}, {5368709120ull, "5.0 GB"}, {1ull << 50, "1048576.0 GB"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(format_size(tc.bytes), tc.text) << tc.bytes;
}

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
    copy.track_section_expanded(section_keys::kResizeAdvanced, false);
    EXPECT_FALSE(detailed.is_section_expanded(section_keys::kResizeAdvanced));
}

TEST(AppState, MetadataModeNames) {
    for (size_t i = 0; i < MetadataMode::kCount; ++i) {
        const MetadataMode m(static_cast<MetadataMode::Value>(i));
        EXPECT_EQ(MetadataMode::from_name(m.name()), m);
    }
    EXPECT_EQ(MetadataMode::from_name("stripall"), std::nullopt);
}

}  // namespace
}  // namespace zintavel::gtk
