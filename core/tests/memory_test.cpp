#include "image/memory.hpp"

#include "base/sanitizer.hpp"
#include "image/image.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

namespace zintavel {
namespace {

using memory::kHugePage;

TEST(HugePageLength, RoundsUpAndRefusesWhatWouldWrap) {
    struct Case {
        size_t size, want;
    };
    const Case cases[] = {
        {1, kHugePage},
        {kHugePage, kHugePage},
        {kHugePage + 1, 2 * kHugePage},
        {SIZE_MAX - kHugePage, 0},  // a rounding that would wrap to a small length
        {SIZE_MAX, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memory::huge_page_length(c.size), c.want) << c.size;
}

TEST(MapHugePages, AlignedWholePagesThatHoldTheSize) {
    size_t capacity = 0;
    uint8_t* p = memory::map_huge_pages(3 * (size_t{1} << 20), capacity);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePage, 0u);
    EXPECT_EQ(capacity, 2 * kHugePage);
    std::memset(p, 0xab, capacity);  // every byte is ours
    EXPECT_EQ(p[capacity - 1], 0xab);
    ::munmap(p, capacity);
}

// A long-lived program gives the buffers kept for reuse back between
// batches: all of them, once.
TEST(KeptBuffers, ReleaseGivesBackEveryKeptBufferOnce) {
    if constexpr (kAddressSanitizer) GTEST_SKIP() << "nothing is kept under AddressSanitizer";
    Image::release_kept_buffers();
    {
        auto a = Image::allocate(1024, 1024, PixelLayout::Rgba8);  // 4 MiB
        auto b = Image::allocate(2048, 1024, PixelLayout::Rgb8);   // 6 MiB
        ASSERT_TRUE(a && b);
    }
    EXPECT_GE(Image::release_kept_buffers(), size_t{10} << 20);
    EXPECT_EQ(Image::release_kept_buffers(), 0u);
    // The pool still serves afterwards.
    auto c = Image::allocate(1024, 1024, PixelLayout::Rgba8);
    ASSERT_TRUE(c);
    c->data()[c->size_bytes() - 1] = 7;
    EXPECT_EQ(c->data()[c->size_bytes() - 1], 7);
}

}  // namespace
}  // namespace zintavel
