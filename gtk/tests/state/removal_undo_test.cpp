// Deletions a toast's Undo takes back: a saved preset's file written back as
// it was, and the image list "Remove all images" emptied put back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "state/intake/removed_images.hpp"
#include "state/model/preset_removal.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

class PresetRemoval : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zintavel-removal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

// One click on the trash icon once deleted the preset for good.
TEST_F(PresetRemoval, UndoWritesTheFileBackAsItWas) {
    const storage::PresetStore store(dir_ / "presets");
    Preset preset;
    preset.name = "Web 1200";
    preset.description = "mine";
    preset.is_custom = true;
    ASSERT_TRUE(store.save(preset));
    const fs::path file = store.preset_path("Web 1200");
    // Keys the program does not know are kept too: the file comes back byte for byte.
    std::string text = read(file);
    text.insert(text.find('{') + 1, "\n  \"note\": \"kept\",");
    std::ofstream(file) << text;

    auto removed = remove_preset_keeping(store, "Web 1200");
    ASSERT_TRUE(removed);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(restore_removed_preset(*removed));
    EXPECT_EQ(read(file), text);
    const auto loaded = store.load("Web 1200");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->description, "mine");

    // Deleted, then another saved under the name: the newer one stays.
    removed = remove_preset_keeping(store, "Web 1200");
    ASSERT_TRUE(removed);
    preset.description = "newer";
    ASSERT_TRUE(store.save(preset));
    EXPECT_FALSE(restore_removed_preset(*removed));
    EXPECT_EQ(store.load("Web 1200")->description, "newer");

    // Nothing to delete: an error, and nothing to take back.
    EXPECT_FALSE(remove_preset_keeping(store, "Missing"));
}

// Removing every image once could not be taken back.
TEST(RemovedImagesPutBack, TheListComesBackBeforeImagesAddedSince) {
    const RemovedImages removed{{"a.jpg", "b.jpg", "c.jpg"}, {"b.jpg"}};
    struct Case {
        const char* what;
        std::vector<fs::path> loaded_since;
        std::set<fs::path> excluded_since;
        std::vector<fs::path> loaded;
        std::set<fs::path> excluded;
    } cases[] = {
        {"nothing added", {}, {}, {"a.jpg", "b.jpg", "c.jpg"}, {"b.jpg"}},
        {"new images after",
         {"d.jpg", "a.jpg"},
         {"d.jpg"},
         {"a.jpg", "b.jpg", "c.jpg", "d.jpg"},
         {"b.jpg", "d.jpg"}},
    };
    for (auto c : cases) {
        put_back_images(removed, c.loaded_since, c.excluded_since);
        EXPECT_EQ(c.loaded_since, c.loaded) << c.what;
        EXPECT_EQ(c.excluded_since, c.excluded) << c.what;
    }
    EXPECT_EQ(removed_images_text(12), "Removed 12 images");
    EXPECT_EQ(removed_images_text(1), "Removed 1 image");
}

}  // namespace
}  // namespace zintavel::gtk
