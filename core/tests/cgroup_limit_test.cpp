/*
 * Checks that cgroup_memory_limit finds the memory limit of the group the process belongs to under
 * cgroup v2, v1 and a hybrid of both. Each case writes a membership file, a mountinfo table and
 * limit files into a fresh temporary directory, then passes their paths to the function in a
 * CgroupFiles value. It compares the result with the expected byte count, where an empty optional
 * means no usable limit.
 */
#include "engine/cgroup_limit.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// A container's or a systemd slice's memory limit was never read: under a
// 4 GiB limit a batch of large AVIFs was killed with nothing written.
TEST(CgroupLimit, ReadFromTheProcessesGroups) {
    constexpr uint64_t GiB = uint64_t{1} << 30;
    // A mountinfo line: mount id, parent id, device, root within the filesystem, mount point and
    // options, then after the dash the filesystem type, source and super options.
    const std::string v2_mount = "30 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    // The memory controller is told apart from the cpu one only by "memory" in the super options,
    // and the tmpfs parent is not a cgroup at all.
    const std::string v1_mounts =
        "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
        "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
    // The unified line carries an optional "shared:9" field before the dash, so the dash, not a
    // fixed field count, marks where the type begins.
    const std::string hybrid = v1_mounts +
                               "41 31 0:38 / /sys/fs/cgroup/unified rw shared:9 - cgroup2 "
                               "cgroup2 rw,nsdelegate\n";
    const std::string in_slice = "0::/user.slice/batch.slice/run-1.scope\n";
    // One v1 line per hierarchy; only the memory line, /docker/abc, matters, and the trailing 0::/
    // is the v2 entry at the root.
    const std::string v1_member = "9:name=systemd:/\n4:memory:/docker/abc\n1:cpu:/\n0::/\n";
    const std::string slice_dir = "sys/fs/cgroup/user.slice/batch.slice/";
    struct Case {
        const char* name;
        std::string membership, mounts;
        std::map<std::string, std::string> files;  // under the fake root
        std::optional<uint64_t> want;
    };
    // The expectations fix the rules. Take the lower of memory.high and memory.max (8 and 3 GiB
    // give 3). Walk up the parents and keep the smallest (2 GiB beats 6 GiB). "max", missing
    // files, non-numbers, 0 and the v1 value 9223372036854771712 all mean no limit. A v1 mount
    // rooted at /docker/abc maps that group to the mount point. mountinfo's \040 is a blank. A
    // path climbing out with .. gives nothing.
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
        // mkdtemp fills in the X's in place, so each case gets its own tree and no file carries
        // over; it is removed after the check.
        const fs::path dir = ::mkdtemp(tmpl.data());
        const auto put = [](const fs::path& path, const std::string& text) {
            fs::create_directories(path.parent_path());
            std::ofstream(path) << text;
        };
        // Mount points from the table are resolved under root, so every files key is a path
        // relative to that directory.
        memory::CgroupFiles files{dir / "proc/self/cgroup", dir / "proc/self/mountinfo",
                                  dir / "root"};
        // Skipping the write leaves the membership file absent, which the "no membership" case
        // relies on.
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
