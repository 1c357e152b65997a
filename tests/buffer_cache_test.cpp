/*
 * Checks that BufferCache hands large released blocks out again, and when it must not. Each test
 * builds its own cache with small limits, allocates and releases blocks, and judges the outcome by
 * pointer identity and by the cached block and byte counts. Blocks still held are not counted as
 * cached, so the order of allocate and release decides each expected number. The last test shares
 * one cache among several threads.
 */
#include "core/buffer_cache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// The idle limit of an hour keeps blocks from expiring in the middle of a test, so the counts
// depend on sizes alone.
BufferCache::Limits test_limits() {
    return {.smallest_cached_bytes = 256 * KiB, .total_bytes_limit = 8 * MiB, .idle_limit = std::chrono::hours(1)};
}

bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % BufferCache::alignment == 0; }

TEST(BufferCache, HandsBackAReleasedBlockOfAboutTheSameSize) {
    BufferCache cache(test_limits());
    void* first = cache.allocate(MiB);
    ASSERT_NE(first, nullptr);
    cache.release(first);
    EXPECT_EQ(cache.cached_blocks(), 1u);
    // Up to a quarter larger than asked is reused; more, or too small, is not.
    void* again = cache.allocate(MiB - MiB / 5);
    // The request is 838861 bytes; a quarter more is just over 1048576, so the 1 MiB block still
    // qualifies.
    EXPECT_EQ(again, first);
    cache.release(again);
    // For half a MiB the cached block is twice too large, and for MiB + 1 it is one byte short.
    // Both requests miss it, and it stays the only cached block.
    void* smaller = cache.allocate(MiB / 2);
    EXPECT_NE(smaller, first);
    void* larger = cache.allocate(MiB + 1);
    EXPECT_NE(larger, first);
    EXPECT_EQ(cache.cached_blocks(), 1u);
    cache.release(smaller);
    cache.release(larger);
    EXPECT_EQ(cache.cached_blocks(), 3u);
}

TEST(BufferCache, KeepsSmallBlocksOut) {
    BufferCache cache(test_limits());
    void* small = cache.allocate(4 * KiB);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(aligned(small));
    cache.release(small);
    EXPECT_EQ(cache.cached_blocks(), 0u);
    cache.release(nullptr);
    EXPECT_EQ(cache.cached_blocks(), 0u);
}

TEST(BufferCache, StaysWithinItsByteAndSlotLimitsKeepingTheNewest) {
    BufferCache cache(test_limits());
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(cache.allocate(2 * MiB));
    // Six blocks make 12 MiB against a limit of 8, so the two released first have to go.
    for (void* block : blocks) cache.release(block);
    EXPECT_LE(cache.cached_bytes(), 8 * MiB);
    EXPECT_EQ(cache.cached_blocks(), 4u);  // the four newest fill the 8 MiB
    void* newest = cache.allocate(2 * MiB);
    EXPECT_EQ(newest, blocks.back());
    cache.release(newest);

    std::vector<void*> many;
    // These blocks have the smallest size that is cached, so the slots run out before the bytes
    // do.
    for (std::size_t i = 0; i < BufferCache::slot_count + 5; ++i) many.push_back(cache.allocate(256 * KiB));
    for (void* block : many) cache.release(block);
    EXPECT_EQ(cache.cached_blocks(), BufferCache::slot_count);

    // Larger than the whole byte limit: it must be freed at once without pushing out the blocks
    // already kept.
    void* too_large = cache.allocate(16 * MiB);
    ASSERT_NE(too_large, nullptr);
    cache.release(too_large);
    EXPECT_EQ(cache.cached_blocks(), BufferCache::slot_count);
}

TEST(BufferCache, GivesIdleBlocksBackAtItsNextOperation) {
    BufferCache cache({.smallest_cached_bytes = 256 * KiB,
                       .total_bytes_limit = 8 * MiB,
                       .idle_limit = std::chrono::milliseconds(1)});
    cache.release(cache.allocate(MiB));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A 1 MiB block could not serve this request, so the count of 0 shows that it expired, not
    // that it was reused.
    void* other = cache.allocate(4 * MiB);
    EXPECT_EQ(cache.cached_blocks(), 0u);
    cache.release(other);
}

TEST(BufferCache, ReallocateKeepsTheContents) {
    BufferCache cache(test_limits());
    auto* block = static_cast<unsigned char*>(cache.allocate(300 * KiB));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < 300 * KiB; ++i) block[i] = static_cast<unsigned char>(i * 7);
    // Shrinking keeps the block; growing moves the contents to a larger one.
    EXPECT_EQ(cache.reallocate(block, 100), block);
    // The old block belongs to the cache again after this and must not be used.
    auto* grown = static_cast<unsigned char*>(cache.reallocate(block, 5 * MiB));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(aligned(grown));
    for (std::size_t i = 0; i < 300 * KiB; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7)) << i;
    grown[5 * MiB - 1] = 1;
    cache.release(grown);
    void* fresh = cache.reallocate(nullptr, MiB);
    ASSERT_NE(fresh, nullptr);
    cache.release(fresh);
    // Half the address range cannot be had, and the failure must come back as null.
    EXPECT_EQ(cache.allocate(std::size_t(-1) / 2 + 1), nullptr);
}

// Blocks pass between threads as NumPy arrays do (made on one, freed on
// another); the thread-sanitizer build runs this too.
TEST(BufferCache, ServesThreadsAtOnce) {
    BufferCache cache(test_limits());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            std::vector<void*> held;
            for (int round = 0; round < 200; ++round) {
                // Eight sizes from 256 to 704 KiB, with the threads out of step: thread 1 in round
                // 6 asks for 256 + 64 * 7 = 704 KiB.
                const std::size_t bytes = (256 + 64 * static_cast<std::size_t>((round + t) % 8)) * KiB;
                auto* block = static_cast<unsigned char*>(cache.allocate(bytes));
                ASSERT_NE(block, nullptr);
                // Each thread writes its own number, so a block handed to two threads at once
                // could show the other's value.
                std::memset(block, t, bytes);
                ASSERT_EQ(block[bytes - 1], t);
                held.push_back(block);
                if (held.size() > 3) {
                    cache.release(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* block : held) cache.release(block);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(cache.cached_bytes(), 8 * MiB);
}

}  // namespace
}  // namespace tavrel
