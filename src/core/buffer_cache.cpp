#include "core/buffer_cache.hpp"

#include <cstdlib>
#include <cstring>

#include "core/huge_page_allocator.hpp"

namespace tavrel {

namespace {

// Each block starts with a header page that records how many bytes follow
// it; the caller's pointer is the page after it. Page-aligned, the data sits
// at offset 0 of its pages, where NumPy's own arrays sit at offset 16: a
// result written just behind the queries it reads, modulo 4 KiB, would make
// the processor take later loads for reloads of earlier stores (4K aliasing).
//
//   system block: [ capacity | ... | caller's bytes (capacity of them) ]
//                 ^ base             ^ base + header_bytes
constexpr std::size_t header_bytes = BufferCache::alignment;

std::size_t& capacity_of(void* block) noexcept {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - header_bytes);
}

void* base_of(void* block) noexcept { return static_cast<char*>(block) - header_bytes; }

// A new block from the system: huge pages from 4 MiB on, as NumPy's own
// allocator advises them, so that the first fill faults once per 2 MiB.
void* new_block(std::size_t bytes) noexcept {
    if (bytes > std::size_t(-1) / 2) return nullptr;
    std::size_t total = bytes + header_bytes;
    void* base = nullptr;
    if (detail::takes_huge_pages(total)) {
        total = detail::rounded_to_huge_pages(total);
        base = detail::try_allocate_huge(total);
    } else {
        total = (total + header_bytes - 1) / header_bytes * header_bytes;
        base = std::aligned_alloc(header_bytes, total);
    }
    if (base == nullptr) return nullptr;
    void* block = static_cast<char*>(base) + header_bytes;
    capacity_of(block) = total - header_bytes;
    return block;
}

void free_block(void* block) noexcept { std::free(base_of(block)); }

}  // namespace

BufferCache::~BufferCache() {
    for (std::size_t i = 0; i < entry_count_; ++i) free_block(entries_[i].block);
}

std::size_t BufferCache::evict_locked(std::chrono::steady_clock::time_point now, std::size_t room,
                                      std::array<void*, slot_count>& evicted) {
    std::size_t evicted_count = 0;
    // Oldest last: drop from the back while a block is stale or room is short.
    while (entry_count_ > 0) {
        const Entry& oldest = entries_[entry_count_ - 1];
        const bool stale = now - oldest.released_at > limits_.idle_limit;
        const bool short_of_room =
            room > 0 && (entry_count_ == slot_count || total_bytes_ + room > limits_.total_bytes_limit);
        if (!stale && !short_of_room) break;
        evicted[evicted_count++] = oldest.block;
        total_bytes_ -= oldest.capacity;
        --entry_count_;
    }
    return evicted_count;
}

void* BufferCache::allocate(std::size_t bytes) noexcept {
    if (bytes >= limits_.smallest_cached_bytes) {
        std::array<void*, slot_count> evicted;
        std::size_t evicted_count = 0;
        void* found = nullptr;
        {
            const std::lock_guard guard(mutex_);
            evicted_count = evict_locked(std::chrono::steady_clock::now(), 0, evicted);
            // The smallest block that fits and wastes at most a quarter.
            std::size_t best = entry_count_;
            for (std::size_t i = 0; i < entry_count_; ++i) {
                const std::size_t capacity = entries_[i].capacity;
                if (capacity >= bytes && capacity - bytes <= bytes / 4 &&
                    (best == entry_count_ || capacity < entries_[best].capacity)) {
                    best = i;
                }
            }
            if (best < entry_count_) {
                found = entries_[best].block;
                total_bytes_ -= entries_[best].capacity;
                for (std::size_t i = best; i + 1 < entry_count_; ++i) entries_[i] = entries_[i + 1];
                --entry_count_;
            }
        }
        for (std::size_t i = 0; i < evicted_count; ++i) free_block(evicted[i]);
        if (found != nullptr) return found;
    }
    return new_block(bytes);
}

void BufferCache::release(void* block) noexcept {
    if (block == nullptr) return;
    const std::size_t capacity = capacity_of(block);
    if (capacity < limits_.smallest_cached_bytes || capacity > limits_.total_bytes_limit) {
        free_block(block);
        return;
    }
    std::array<void*, slot_count> evicted;
    std::size_t evicted_count = 0;
    {
        const std::lock_guard guard(mutex_);
        const auto now = std::chrono::steady_clock::now();
        evicted_count = evict_locked(now, capacity, evicted);
        for (std::size_t i = entry_count_; i > 0; --i) entries_[i] = entries_[i - 1];
        entries_[0] = {block, capacity, now};
        ++entry_count_;
        total_bytes_ += capacity;
    }
    for (std::size_t i = 0; i < evicted_count; ++i) free_block(evicted[i]);
}

void* BufferCache::reallocate(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return allocate(bytes);
    const std::size_t capacity = capacity_of(block);
    if (bytes <= capacity) return block;
    void* grown = allocate(bytes);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, capacity);
    release(block);
    return grown;
}

std::size_t BufferCache::cached_bytes() const {
    const std::lock_guard guard(mutex_);
    return total_bytes_;
}

std::size_t BufferCache::cached_blocks() const {
    const std::lock_guard guard(mutex_);
    return entry_count_;
}

}  // namespace tavrel
