/*
 * Checks that ReleaseResidentPages() drops the memory pages of embedded, read-only bytes and
 * refuses memory that could not be read back. The content is compared by checksum or byte count
 * around the call, and the effect is measured as the change in the process's resident pages. That
 * measurement needs the bytes to be read first, so that their pages are present.
 */
#include "platform/qt/ResidentPages.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Multiplying by 31 makes the order count: bytes 1, 2 give 33 and 2, 1 give 63. Overflow simply
// wraps.
std::uint64_t Sum(std::span<const unsigned char> bytes)
{
    return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0},
                           [](std::uint64_t sum, unsigned char b) { return sum * 31 + b; });
}

// The process's resident pages, counted in its page tables (the kernel's
// running count behind statm lags).
long ResidentPages()
{
    FILE* rollup = std::fopen("/proc/self/smaps_rollup", "re");
    if (rollup == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, rollup) != nullptr) {
        // Lines that do not start with "Rss:" convert nothing and are passed over. Without a match
        // `kb` stays -1, which is returned as failure.
        if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(rollup);
    // With 4096-byte pages, 400 kB become 100 pages.
    return kb < 0 ? -1 : kb * 1024 / ::sysconf(_SC_PAGESIZE);
}

TEST(ResidentPages, EmbeddedBytesLetGoReadTheSameAfterwards)
{
    const std::span<const unsigned char> font = FontFileData("DejaVuSans.ttf");
    ASSERT_GT(font.size(), 100000u);
    const std::uint64_t before = Sum(font);
    EXPECT_TRUE(ReleaseResidentPages(font));
    EXPECT_EQ(Sum(font), before);
    // Twice is as good as once.
    EXPECT_TRUE(ReleaseResidentPages(font));
    EXPECT_EQ(Sum(font), before);
}

TEST(ResidentPages, MemoryOfTheProcessIsNeverLetGo)
{
    // Dropped pages of a heap block or a writable mapping would read back
    // as zeros.
    std::vector<unsigned char> heap(64 * 4096, 0x5A);
    EXPECT_FALSE(ReleaseResidentPages(heap));
    EXPECT_EQ(std::count(heap.begin(), heap.end(), 0x5A), static_cast<long>(heap.size()));

    // A page-aligned block of whole pages, so a refusal cannot be for want of a full page.
    const std::size_t size = 16 * 4096;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    std::fill(bytes, bytes + size, 0x33);
    EXPECT_FALSE(ReleaseResidentPages({bytes, size}));
    EXPECT_EQ(std::count(bytes, bytes + size, 0x33), static_cast<long>(size));
    ::munmap(mapped, size);

    EXPECT_FALSE(ReleaseResidentPages({}));
}

TEST(ResidentPages, ThePagesOfTheBytesLeaveTheProcessAndNoPageAroundThem)
{
    const std::span<const unsigned char> font = FontFileData("DejaVuSans-Bold.ttf");
    ASSERT_GT(font.size(), 400000u);
    const long page = ::sysconf(_SC_PAGESIZE);
    // Less than a whole page: nothing to let go.
    EXPECT_FALSE(ReleaseResidentPages(font.subspan(10, static_cast<std::size_t>(page) - 20)));
    EXPECT_NE(Sum(font), 0u); // every page in
    const long before = ResidentPages();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(ReleaseResidentPages(font));
    const long pages = static_cast<long>(font.size()) / page;
    // For a font of 100 pages the count must fall by at least 50 and at most 101. A larger drop
    // would mean that neighbouring pages went too.
    EXPECT_LE(ResidentPages(), before - pages / 2);
    EXPECT_GE(ResidentPages(), before - pages - 1);
}

} // namespace
