// HermiteCore when memory runs out: fit throws std::bad_alloc for the outer
// layer to report, and the core keeps its previous state. The allocations
// are refused by a replaced operator new, so this suite has a binary of its
// own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "core/hermite_core.hpp"

namespace {
// Allocations above this many bytes fail while it is lowered.
std::atomic<std::size_t> largest_allocation{std::numeric_limits<std::size_t>::max()};
}  // namespace

// A matched pair on malloc and free; g++ cannot tell that the two replaced
// functions belong together and warns at every inlined new/delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (size > largest_allocation.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct AllocationLimit {
    explicit AllocationLimit(std::size_t bytes) { largest_allocation = bytes; }
    ~AllocationLimit() { largest_allocation = std::numeric_limits<std::size_t>::max(); }
};

TEST(HermiteCoreMemory, FailedAllocationThrowsAndLeavesTheCoreAsItWas) {
    tavrel::HermiteCore core;
    ASSERT_TRUE(core.fit({0, 1}, {0, 1}, {0, 0}).ok());

    const std::size_t n = 4096;  // the arrays of 2n values need 64 KiB each
    std::vector<double> x(n, 1.0), y(n, 2.0), dy(n, 3.0);
    {
        AllocationLimit limit(48 * 1024);
        EXPECT_THROW((void)core.fit(std::move(x), std::move(y), std::move(dy)), std::bad_alloc);
    }
    EXPECT_TRUE(core.fitted());
    EXPECT_EQ(core.x_values().size(), 2u);
    EXPECT_EQ(core.coefficients().size(), 4u);
    EXPECT_EQ(core.evaluate_single(0.5).value(), 0.5);

    tavrel::HermiteCore fresh;
    {
        AllocationLimit limit(48 * 1024);
        EXPECT_THROW((void)fresh.fit(std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)),
                     std::bad_alloc);
    }
    EXPECT_FALSE(fresh.fitted());
    EXPECT_TRUE(fresh.z_values().empty());
}

}  // namespace
