#include "engine/output_claims.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace zintavel {
namespace {

namespace fs = std::filesystem;

class FindUniquePath : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-claims-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const fs::path& p) { std::ofstream(p) << "taken"; }
    fs::path dir_;
};

TEST_F(FindUniquePath, TheFirstFreeNumberWithNothingCreated) {
    touch(dir_ / "photo.jpg");
    touch(dir_ / "photo_1.jpg");
    const fs::path got = find_unique_path(dir_ / "photo.jpg");
    EXPECT_EQ(got, dir_ / "photo_2.jpg");
    // The name is only chosen: publishing the finished file claims it.
    EXPECT_FALSE(fs::exists(got));
    // Within a batch, a second image never gets the same name.
    ProcessingJob job;
    BatchContext context(job);
    EXPECT_EQ(find_unique_path(dir_ / "photo.jpg", &context), dir_ / "photo_2.jpg");
    EXPECT_EQ(find_unique_path(dir_ / "photo.jpg", &context), dir_ / "photo_3.jpg");
    // A name at the length limit stays within it when numbered.
    const std::string stem(251, 's');
    const fs::path numbered = find_unique_path(dir_ / (stem + ".jpg"));
    EXPECT_EQ(numbered.filename().native(), std::string(246, 's') + "_1.jpg");
}

TEST_F(FindUniquePath, NamesHeldByTheBatchArePassedOver) {
    ProcessingJob job;
    BatchContext context(job);
    ASSERT_TRUE(context.try_reserve(dir_ / "a_1.png"));
    EXPECT_EQ(find_unique_path(dir_ / "a.png", &context), dir_ / "a_2.png");
    EXPECT_FALSE(fs::exists(dir_ / "a_1.png"));
}

TEST_F(FindUniquePath, MissingOrUnreadableExtensionBecomesBin) {
    EXPECT_EQ(find_unique_path(dir_ / "notes"), dir_ / "notes_1.bin");
    EXPECT_EQ(find_unique_path(dir_ / "x.\xff"), dir_ / "x_1.bin");
    EXPECT_EQ(find_unique_path(dir_ / "\xff.png"), dir_ / "output_1.png");
}

}  // namespace
}  // namespace zintavel
