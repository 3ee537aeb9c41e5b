// Counted nouns, how grown outputs are said, and the formats the empty
// Images page names.
#include "state/texts/wording.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "base/formats.hpp"

namespace zintavel::gtk {
namespace {

TEST(Wording, CountedNouns) {
    const std::vector<std::tuple<size_t, const char*, const char*, std::string>> cases = {
        {0, "image", "", "0 images"},         {1, "image", "", "1 image"},
        {3, "file", "", "3 files"},           {1, "changed file", "", "1 changed file"},
        {2, "batch", "batches", "2 batches"},
    };
    for (const auto& [n, one, many, text] : cases)
        EXPECT_EQ(count_of(n, one, many), text);
}

TEST(Wording, GrownOutputsSayHowMuchLarger) {
    const std::vector<std::tuple<uint64_t, uint64_t, std::optional<std::string>>> cases = {
        {1000, 400, std::nullopt},                            // smaller: a saving, said elsewhere
        {1000, 1000, std::nullopt},  {0, 500, std::nullopt},  // nothing to compare with
        {1000, 1001, "1% larger"},   {1000, 1354, "35% larger"},
        {1000, 2000, "2.0× larger"}, {1'000'000, 4'563'000, "4.6× larger"},
    };
    for (const auto& [in, out, text] : cases)
        EXPECT_EQ(growth_text(in, out), text) << in << " -> " << out;
}

// The empty Images page once promised RAW, which the engine does not read.
TEST(Wording, FormatsLineNamesOnlyWhatIsRead) {
    const std::string text = readable_formats_text();
    for (const FormatInfo& info : FormatInfo::all()) {
        EXPECT_EQ(text.find(info.label) != std::string::npos, info.readable) << info.label;
    }
    for (const OtherFormatInfo& other : OtherFormatInfo::all()) {
        if (!other.label.empty()) {
            EXPECT_EQ(text.find(other.label), std::string::npos) << other.label;
        }
    }
    EXPECT_EQ(text.find("RAW"), std::string::npos);
    EXPECT_TRUE(text.starts_with("Reads "));
    EXPECT_TRUE(text.ends_with(" images"));
}

}  // namespace
}  // namespace zintavel::gtk
