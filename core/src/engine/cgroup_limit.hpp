// The memory limit a control group (a container, a systemd slice) sets on
// the process, read from the files the kernel shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zintavel::memory {

// Where the memory limits of the process's control group are read: its
// membership, the mounted control-group trees, and the folder their mount
// points lie under (a test's fake tree).
struct CgroupFiles {
    std::filesystem::path membership = "/proc/self/cgroup";
    std::filesystem::path mounts = "/proc/self/mountinfo";
    std::filesystem::path root = "/";
};

// The smallest memory limit set on the process's control group or a group
// above it (a container, a systemd slice): cgroup v2's memory.max and
// memory.high, v1's memory.limit_in_bytes. Nothing when none is set ("max",
// v1's huge "unlimited" value) or none can be read.
std::optional<uint64_t> cgroup_memory_limit(const CgroupFiles& files = {});

}  // namespace zintavel::memory
