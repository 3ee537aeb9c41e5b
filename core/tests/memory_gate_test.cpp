#include "engine/memory_gate.hpp"
#include "base/sanitizer.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    // AddressSanitizer holds terabytes of address space for its shadow, so
    // under a limit of a few gigabytes its allocator can map nothing more.
    if (zintavel::kAddressSanitizer)
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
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
