// One image over the memory budget fails alone, cleanly: the batch's other
// images are written and nothing is left under the big image's name.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "engine/image_task.hpp"
#include "image/encoder.hpp"
#include "image/memory_budget.hpp"
#include "operations/adjustments.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

Image flat(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 3; ++x)
            img.row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    return img;
}

TEST(MemoryBudget, BigImagesFailCleanlyAndTheOthersAreWritten) {
    std::string tmpl = (fs::temp_directory_path() / "zintavel-budget-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    ProcessingJob job;
    job.input_dir = dir / "in";
    job.output_dir = dir / "out";
    job.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    struct Case {
        const char* name;
        Dimensions size;
        bool written;
    };
    const Case cases[] = {
        {"small", {64, 48}, true},
        {"big", {1600, 1200}, false},
        {"small too", {80, 40}, true},
        {"big too", {1200, 1600}, false},
    };
    fs::create_directories(job.input_dir);
    for (const Case& c : cases)
        ASSERT_TRUE(OutputEncoder().encode_to_file(flat(c.size.width, c.size.height),
                                                   job.input_dir / (std::string(c.name) + ".png"),
                                                   ImageFormat::Png, std::nullopt));
    OutputEncoder encoder = encoder_for_job(job, 1);
    // The small ones fit, the big ones (about 80 MiB each for AVIF) do not.
    encoder.memory_budget = uint64_t{48} << 20;
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.sources.push_back(
            ImageSource::from_path(job.input_dir / (std::string(c.name) + ".png")));
        auto out = process_single_static(job, job.sources.back(), ImageLoader(), encoder, index++);
        const fs::path final_name = job.output_dir / (std::string(c.name) + ".avif");
        ASSERT_EQ(out.has_value(), c.written);
        if (c.written) {
            EXPECT_GT(fs::file_size(final_name), 0u);
        } else {
            EXPECT_EQ(
                out.error().message().rfind("Processing error in 'avif_encode': an image of ", 0),
                0u)
                << out.error().message();
            EXPECT_FALSE(fs::exists(final_name));
        }
    }
    fs::remove_all(dir);
}

// Steps that build a larger picture once asked for gigabytes (a canvas
// padded around a huge picture, an upscale): above the budget they fail
// before allocating, with what they would have needed.
TEST(MemoryBudget, StepsAboveTheBudgetFailBeforeAllocating) {
    AdjustmentsConfig padded;
    padded.canvas_padding = 10000;
    struct Case {
        const char* name;
        std::function<Result<Image>()> run;
        const char* want;  // the start of the message; empty when it fits
    };
    const Case cases[] = {
        {"upscale to 40000 square",
         [] {
             return resize_image_with_algorithm(flat(4, 4), ResizeConfig::Exact{{40000, 40000}},
                                                ResizeAlgorithm::Lanczos3);
         },
         "Processing error in 'resize': resizing an image of 4x4 pixels to 40000x40000 needs "
         "about 6104 MiB"},
        {"upscale that fits",
         [] {
             return resize_image_with_algorithm(flat(4, 4), ResizeConfig::Exact{{400, 300}},
                                                ResizeAlgorithm::Lanczos3);
         },
         ""},
        {"padding 10000 around a picture", [&] { return apply_adjustments(flat(4, 4), padded); },
         "Processing error in 'adjustments': padding an image of 4x4 pixels to 20004x20004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = c.run();
        ASSERT_EQ(out.has_value(), std::string(c.want).empty());
        if (!out) {
            EXPECT_EQ(out.error().message().rfind(c.want, 0), 0u) << out.error().message();
        }
    }
}

// A container's or a systemd slice's memory limit was never read: under a
// 4 GiB limit a batch of large AVIFs was killed with nothing written.
TEST(MemoryBudget, CgroupLimitsReadFromTheProcessesGroups) {
    constexpr uint64_t GiB = uint64_t{1} << 30;
    const std::string v2_mount = "30 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    const std::string v1_mounts =
        "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
        "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
    const std::string hybrid = v1_mounts +
                               "41 31 0:38 / /sys/fs/cgroup/unified rw shared:9 - cgroup2 "
                               "cgroup2 rw,nsdelegate\n";
    const std::string in_slice = "0::/user.slice/batch.slice/run-1.scope\n";
    const std::string v1_member = "9:name=systemd:/\n4:memory:/docker/abc\n1:cpu:/\n0::/\n";
    const std::string slice_dir = "sys/fs/cgroup/user.slice/batch.slice/";
    struct Case {
        const char* name;
        std::string membership, mounts;
        std::map<std::string, std::string> files;  // under the fake root
        std::optional<uint64_t> want;
    };
    const Case cases[] = {
        {"v2 max",
         in_slice,
         v2_mount,
         {{slice_dir + "run-1.scope/memory.max", "4294967296\n"},
          {slice_dir + "run-1.scope/memory.high", "max\n"}},
         4 * GiB},
        {"v2 high below max",
         in_slice,
         v2_mount,
         {{slice_dir + "run-1.scope/memory.max", "8589934592\n"},
          {slice_dir + "run-1.scope/memory.high", "3221225472\n"}},
         3 * GiB},
        {"v2 unlimited",
         in_slice,
         v2_mount,
         {{slice_dir + "run-1.scope/memory.max", "max\n"},
          {slice_dir + "run-1.scope/memory.high", "max\n"}},
         std::nullopt},
        {"v2 limit on the slice above",
         in_slice,
         v2_mount,
         {{slice_dir + "run-1.scope/memory.max", "max\n"},
          {slice_dir + "memory.max", "2147483648\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "6442450944\n"}},
         2 * GiB},
        {"v2 in a container's own namespace",
         "0::/\n",
         v2_mount,
         {{"sys/fs/cgroup/memory.max", "1073741824\n"}},
         1 * GiB},
        {"v1 container view",
         v1_member,
         "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "536870912\n"}},
         GiB / 2},
        {"v1 host view, limit above",
         v1_member,
         v1_mounts,
         {{"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "5368709120\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         5 * GiB},
        {"v1 unlimited",
         v1_member,
         v1_mounts,
         {{"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"}},
         std::nullopt},
        {"hybrid: memory on v1, none on the unified tree",
         v1_member,
         hybrid,
         {{"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "3221225472\n"}},
         3 * GiB},
        {"a mount point with a blank",
         in_slice,
         "30 22 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n",
         {{"sys/fs/my cgroup/user.slice/memory.max", "1073741824\n"}},
         1 * GiB},
        {"limit files missing", in_slice, v2_mount, {}, std::nullopt},
        {"unreadable values",
         in_slice,
         v2_mount,
         {{slice_dir + "run-1.scope/memory.max", "lots\n"}, {slice_dir + "memory.max", "0\n"}},
         std::nullopt},
        {"no membership",
         "",
         v2_mount,
         {{"sys/fs/cgroup/memory.max", "1073741824\n"}},
         std::nullopt},
        {"group above the namespace's tree",
         "0::/../../outside\n",
         v2_mount,
         {{"sys/fs/cgroup/outside/memory.max", "1073741824\n"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tmpl = (fs::temp_directory_path() / "zintavel-cgroup-XXXXXX").string();
        const fs::path dir = ::mkdtemp(tmpl.data());
        const auto put = [](const fs::path& path, const std::string& text) {
            fs::create_directories(path.parent_path());
            std::ofstream(path) << text;
        };
        memory::CgroupFiles files{dir / "proc/self/cgroup", dir / "proc/self/mountinfo",
                                  dir / "root"};
        if (!c.membership.empty()) put(files.membership, c.membership);
        put(files.mounts, c.mounts);
        for (const auto& [path, text] : c.files)
            put(files.root / path, text);
        EXPECT_EQ(memory::cgroup_memory_limit(files), c.want);
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace zintavel
