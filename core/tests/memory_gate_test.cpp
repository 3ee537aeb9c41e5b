#include "engine/memory_gate.hpp"
#include "base/sanitizer.hpp"
#include "engine/batch_schedule.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zintavel {
namespace {

using namespace std::chrono_literals;

// Guards the admission rule: what runs at once never passes the budget,
// an image above the whole budget runs alone, and every image gets its turn.
TEST(MemoryGate, HoldsTheBudgetAndLetsEveryImageThrough) {
    struct Case {
        uint64_t budget;
        std::vector<uint64_t> needs;
        uint64_t most_at_once;  // the bound on the gate's peak
    };
    const Case cases[] = {
        {100, {60, 60, 60, 60}, 100},
        {100, {30, 30, 30, 30, 30, 30}, 100},
        {100, {150, 40, 150, 40}, 150},
    };
    for (const Case& c : cases)
        for (bool in_order : {false, true}) {
            MemoryGate gate(c.budget, in_order);
            std::atomic<uint64_t> running{0}, worst{0};
            std::atomic<int> done{0};
            std::vector<std::thread> workers;
            for (uint64_t need : c.needs)
                workers.emplace_back([&, need] {
                    const auto ticket = gate.admit(need);
                    const uint64_t now = running.fetch_add(need) + need;
                    uint64_t seen = worst.load();
                    while (now > seen && !worst.compare_exchange_weak(seen, now)) {
                    }
                    std::this_thread::sleep_for(10ms);
                    running.fetch_sub(need);
                    ++done;
                });
            for (auto& w : workers)
                w.join();
            EXPECT_EQ(done.load(), static_cast<int>(c.needs.size()));
            EXPECT_LE(worst.load(), c.most_at_once) << c.budget;
            EXPECT_LE(gate.peak(), c.most_at_once);
            EXPECT_GT(gate.peak(), 0u);
        }
}

// A request that fits passes a larger one waiting before it, unless the gate
// admits in order; then it waits for its turn.
TEST(MemoryGate, InOrderAdmissionLetsNoRequestPassAnEarlierOne) {
    for (bool in_order : {false, true}) {
        MemoryGate gate(100, in_order);
        std::mutex mu;
        std::vector<char> admitted;
        auto held = std::make_unique<MemoryGate::Ticket>(gate.admit(60));
        // Waits until the gate shows `n` requests waiting, or a while.
        const auto until_waiting = [&](size_t n) {
            for (int i = 0; i < 5000 && gate.waiting() != n; ++i)
                std::this_thread::sleep_for(1ms);
            return gate.waiting() == n;
        };
        std::thread big([&] {
            const auto t = gate.admit(80);
            std::lock_guard lock(mu);
            admitted.push_back('B');
        });
        ASSERT_TRUE(until_waiting(1));  // the big request is waiting
        std::thread small([&] {
            const auto t = gate.admit(30);
            std::lock_guard lock(mu);
            admitted.push_back('s');
        });
        if (in_order) {
            EXPECT_TRUE(until_waiting(2));
        } else {
            // The small one fits beside the held 60 at once.
            for (int i = 0; i < 5000; ++i) {
                if (std::lock_guard lock(mu); !admitted.empty()) break;
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_EQ(gate.waiting(), 1u);
        }
        {
            std::lock_guard lock(mu);
            EXPECT_EQ(admitted, in_order ? std::vector<char>{} : std::vector<char>{'s'});
        }
        held.reset();
        big.join();
        small.join();
        EXPECT_EQ(admitted,
                  in_order ? (std::vector<char>{'B', 's'}) : (std::vector<char>{'s', 'B'}));
    }
}

// In a 3 GiB container every 60 MP photo to AVIF was refused: its estimate
// passed the batch's three quarters of the limit, though alone it fits well
// under the limit. An image alone may use all but the program's own share.
TEST(MemoryGate, LimitsLeaveAnImageAloneMoreThanTheBatch) {
    constexpr uint64_t MiB = uint64_t{1} << 20, GiB = uint64_t{1} << 30;
    struct Case {
        const char* name;
        uint64_t physical;
        std::optional<uint64_t> address_space, cgroup;
        MemoryLimits want;
    };
    const Case cases[] = {
        {"no limit", 16 * GiB, std::nullopt, std::nullopt, {8 * GiB, 8 * GiB}},
        {"address space", 16 * GiB, 6 * GiB, std::nullopt, {3 * GiB, 3 * GiB}},
        {"3 GiB container", 24 * GiB, std::nullopt, 3 * GiB, {2304 * MiB, 2560 * MiB}},
        {"4 GiB container", 24 * GiB, std::nullopt, 4 * GiB, {3 * GiB, 3584 * MiB}},
        {"small container", 24 * GiB, std::nullopt, 512 * MiB, {384 * MiB, 384 * MiB}},
        {"container above the machine's half", 4 * GiB, std::nullopt, 3 * GiB, {2 * GiB, 2 * GiB}},
        {"container and address space", 24 * GiB, 4 * GiB, 3 * GiB, {2 * GiB, 2 * GiB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryLimits got = memory_limits_for(c.physical, c.address_space, c.cgroup);
        EXPECT_EQ(got.batch >> 20, c.want.batch >> 20);
        EXPECT_EQ(got.ceiling >> 20, c.want.ceiling >> 20);
    }
    // The refused photo: above the 3 GiB container's batch, within what it
    // may use alone.
    ProcessingJob job;
    job.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    const uint64_t need =
        image_peak_estimate(job, ImageFormat::Jpeg, {9504, 6336}, false, ImageFormat::Avif);
    const MemoryLimits three = memory_limits_for(24 * GiB, std::nullopt, 3 * GiB);
    EXPECT_GT(need, three.batch);
    EXPECT_LE(need, three.ceiling);
}

// The same read from a control group's files: a fake tree of a 3 GiB limit.
TEST(MemoryGate, DefaultLimitsFollowTheControlGroup) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (uint64_t(pages) * uint64_t(page) / 2 < 2560 * MiB)
        GTEST_SKIP() << "half of this machine's memory is below the container's";
    if (struct rlimit limit; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "under an address-space limit";
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zintavel-limits-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const auto put = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    const memory::CgroupFiles files{dir / "cgroup", dir / "mountinfo", dir / "root"};
    put(files.membership, "0::/box\n");
    put(files.mounts, "30 22 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    put(files.root / "sys/fs/cgroup/box/memory.max", std::to_string(3072 * MiB) + "\n");
    const MemoryLimits limits = default_memory_limits(files);
    EXPECT_EQ(limits.batch, 2304 * MiB);
    EXPECT_EQ(limits.ceiling, 2560 * MiB);
    fs::remove_all(dir);
}

TEST(MemoryGate, EstimatesAndDefaultBudget) {
    // A 60 MP AVIF needs gigabytes; the same picture as JPEG far less.
    const Dimensions big{9504, 6336};
    EXPECT_GT(encode_memory_estimate(big, ImageFormat::Avif), uint64_t{2} << 30);
    EXPECT_LT(encode_memory_estimate(big, ImageFormat::Jpeg),
              encode_memory_estimate(big, ImageFormat::Avif) / 2);
    EXPECT_GE(default_memory_budget(), uint64_t{64} << 20);
}

}  // namespace
}  // namespace zintavel

// Under an address-space limit the budget is half of that limit, not of the
// machine's memory: past the limit libavif aborts the whole process.
TEST(MemoryGate, DefaultBudgetStaysWithinAnAddressSpaceLimit) {
    // The sanitizers hold terabytes of address space for their shadow, so
    // under a limit of a few gigabytes their allocators can map nothing more.
    if (zintavel::kAddressSanitizer || zintavel::kThreadSanitizer)
        GTEST_SKIP() << "no address-space limit under a sanitizer";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {
            uint64_t{6} << 30, uint64_t{6} << 30
        };
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        ::_exit(zintavel::default_memory_budget() <= (uint64_t{3} << 30) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
