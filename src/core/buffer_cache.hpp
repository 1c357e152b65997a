// Large freed buffers kept for the next request of about their size.
//
// A fresh buffer costs a page fault, and a page of zeroing, per 4 KiB at its
// first write. For the cheaper batch evaluations that is as much work as the
// evaluation itself, and the faults of two threads queue for the one address
// space, so batches on two threads ran little faster than on one. Result
// buffers of repeated batches therefore come back here when freed and are
// handed out again: their pages are already mapped.
//
// Bounded: at most `total_bytes_limit` bytes in at most `slot_count` blocks,
// the newest kept first, and a block that stayed unused for longer than
// `idle_limit` is given back to the system at the cache's next operation.
// Thread-safe, and callable without the interpreter lock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace tavrel {

class BufferCache {
public:
    static constexpr std::size_t slot_count = 32;
    static constexpr std::size_t alignment = 4096;  // a page

    struct Limits {
        std::size_t smallest_cached_bytes;  // smaller blocks go straight back to the system
        std::size_t total_bytes_limit;
        std::chrono::steady_clock::duration idle_limit;
    };

    explicit BufferCache(Limits limits) noexcept : limits_(limits) {}
    ~BufferCache();
    BufferCache(const BufferCache&) = delete;
    BufferCache& operator=(const BufferCache&) = delete;

    // A block of at least `bytes` bytes, aligned to `alignment`; a cached one
    // when one fits (not more than a quarter larger), else a new one. Null
    // when the system has no memory left.
    void* allocate(std::size_t bytes) noexcept;
    // Takes back a block from allocate or reallocate; null is ignored.
    void release(void* block) noexcept;
    // realloc's contract: the contents up to the smaller size are kept; null
    // on failure, and then `block` is untouched.
    void* reallocate(void* block, std::size_t bytes) noexcept;

    // What the cache holds now, for tests.
    std::size_t cached_bytes() const;
    std::size_t cached_blocks() const;

private:
    struct Entry {
        void* block = nullptr;
        std::size_t capacity = 0;
        std::chrono::steady_clock::time_point released_at;
    };

    // Moves the entries idle for too long (and, for `room` > 0, the oldest
    // ones until `room` more bytes and one more entry fit) into `evicted`;
    // the caller frees them once the mutex is released.
    std::size_t evict_locked(std::chrono::steady_clock::time_point now, std::size_t room,
                             std::array<void*, slot_count>& evicted);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::array<Entry, slot_count> entries_{};  // entries_[0] is the newest
    std::size_t entry_count_ = 0;
    std::size_t total_bytes_ = 0;
};

}  // namespace tavrel
