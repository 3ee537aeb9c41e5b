// Test fixtures: a fresh folder for each test, and sources written there and
// run through the engine one image at a time, as a batch runs them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/image_task.hpp"
#include "image_fixtures.hpp"

namespace zintavel::testing {

// A fresh folder named after the test suite, removed after each test.
class FreshDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name =
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fresh_dir(name);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

class JobTest : public FreshDirTest {
  protected:
    // A source file of these bytes in the folder's "in".
    std::filesystem::path source(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = dir_ / "in" / name;
        std::filesystem::create_directories(p.parent_path());
        spit(p, bytes);
        return p;
    }

    // The image processed into `out` under `rule`; the outcome.
    ImageOutcome run(const std::filesystem::path& src, const std::string& out, MetadataConfig rule,
                     std::optional<ImageFormat> format, std::optional<ResizeConfig> resize,
                     std::optional<Rotation> rotation = std::nullopt, uint32_t dpi = 0) {
        ProcessingJob job;
        job.input_dir = src.parent_path();
        job.output_dir = dir_ / out;
        job.metadata = rule;
        if (format) job.convert = ConvertConfig::SingleFormat{*format};
        job.resize = resize;
        job.rotation = rotation;
        job.output_dpi = dpi;
        job.sources.push_back(ImageSource::from_path(src));
        auto outcome =
            process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
        EXPECT_TRUE(outcome) << outcome.error().message();
        return outcome ? *outcome : ImageOutcome{};
    }
};

}  // namespace zintavel::testing
