// Merging our actions into Thunar's uca.xml and taking them out again.
#include "desktop/fm_thunar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/fm_templates.hpp"

namespace zintavel::fm {
namespace {

const std::string kBlocks = thunar_action_blocks({"/g", "/p", {"A", "B"}});

TEST(FmUca, MergeAndRemoveRestoreTheUserDocument) {
    struct Case {
        std::string doc;
        std::string merged;        // empty: only check the round trip
        std::string removed = {};  // empty: the document as it was
    };
    const std::vector<Case> cases = {
        // No file at all: exactly our own document.
        {std::string(kEmptyUca), thunar_actions_xml({"/g", "/p", {"A", "B"}})},
        // Thunar's own one-line layout.
        {"<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions><action><name>X</name>"
         "<unique-id>1-1</unique-id></action></actions>\n",
         "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions><action><name>X</name>"
         "<unique-id>1-1</unique-id></action>\n" +
             kBlocks + "</actions>\n",
         // Our blocks stood on lines of their own; the first line break stays.
         "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions><action><name>X</name>"
         "<unique-id>1-1</unique-id></action>\n</actions>\n"},
        // Indented closing tag; comments and CDATA that look like actions.
        {"<actions>\n  <!-- <action><unique-id>zintavel-open</unique-id></action> -->\n"
         "  <action><command><![CDATA[a </action> b]]></command></action>\n  </actions>",
         "<actions>\n  <!-- <action><unique-id>zintavel-open</unique-id></action> -->\n"
         "  <action><command><![CDATA[a </action> b]]></command></action>\n" +
             kBlocks + "  </actions>"},
        {"<actions/>\n", "<actions>\n" + kBlocks + "</actions>\n", "<actions>\n</actions>\n"},
        {"<actions foo='a>b'>\n</actions>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        auto merged = uca_with_ours(c.doc, kBlocks);
        ASSERT_TRUE(merged) << merged.error();
        if (!c.merged.empty()) {
            EXPECT_EQ(*merged, c.merged);
        }
        EXPECT_TRUE(uca_has_action(*merged, kThunarOpenId));
        EXPECT_FALSE(uca_has_action(c.doc, kThunarOpenId));
        // Merging again replaces ours instead of adding a second set.
        auto again = uca_with_ours(*merged, kBlocks);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *merged);
        auto removed = uca_without_ours(*merged);
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, c.removed.empty() ? c.doc : c.removed);
        EXPECT_FALSE(uca_has_action(*removed, kThunarOpenId));
    }
}

TEST(FmUca, OnlyOurIdsAreRemoved) {
    const std::string doc =
        "<actions>\n"
        "<action><unique-id>1-1</unique-id></action>\n"
        "    <action>\n      <unique-id> zintavel-preset-3 </unique-id>\n    </action>\n"
        "<action><unique-id>zintavel&#45;x</unique-id></action>\n"
        "<action><name>zintavel-open</name></action>\n"
        "</actions>\n";
    auto removed = uca_without_ours(doc);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed,
              "<actions>\n"
              "<action><unique-id>1-1</unique-id></action>\n"
              "<action><unique-id>zintavel&#45;x</unique-id></action>\n"
              "<action><name>zintavel-open</name></action>\n"
              "</actions>\n");
}

TEST(FmUca, RefusesWhatThunarCouldNotRead) {
    for (const std::string bad : {"", "<actions>", "<actions><action></actions>", "<menu/>",
                                  "<actions>&bogus;</actions>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(uca_with_ours(bad, kBlocks));
        EXPECT_FALSE(uca_without_ours(bad));
        EXPECT_FALSE(uca_has_action(bad, kThunarOpenId));
    }
    // A program path XML cannot carry is refused rather than written.
    EXPECT_FALSE(uca_with_ours(kEmptyUca, thunar_action_blocks({"/g\x01", "/p", {}})));
}

}  // namespace
}  // namespace zintavel::fm
