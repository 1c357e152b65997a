// An allocator for the large arrays that a fit fills once: blocks of 4 MiB
// and more are aligned to 2 MiB and offered to the kernel for transparent
// huge pages, so that filling fresh memory takes one page fault per 2 MiB
// instead of one per 4 KiB. Smaller blocks come from operator new. Where
// the kernel declines (huge pages off, no Linux) the memory is ordinary.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrel {

namespace detail {
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
inline constexpr std::size_t huge_page_threshold = std::size_t{4} << 20;

// Whether a block of this many bytes takes the huge-page path; allocate and
// deallocate decide alike from the size alone.
constexpr bool takes_huge_pages(std::size_t bytes) noexcept { return bytes >= huge_page_threshold; }

constexpr std::size_t rounded_to_huge_pages(std::size_t bytes) noexcept {
    return (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
}

// Null when the system has no memory left. `bytes` must be a multiple of
// huge_page_bytes.
inline void* try_allocate_huge(std::size_t bytes) noexcept {
    void* block = std::aligned_alloc(huge_page_bytes, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: a refusal leaves ordinary pages, which work the same.
    if (block != nullptr) (void)madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

inline void* allocate_huge(std::size_t bytes) {
    void* block = try_allocate_huge(rounded_to_huge_pages(bytes));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
}  // namespace detail

template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T) / 2) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        if (detail::takes_huge_pages(bytes)) return static_cast<T*>(detail::allocate_huge(bytes));
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (detail::takes_huge_pages(count * sizeof(T))) {
            std::free(block);
        } else {
            ::operator delete(block);
        }
    }

    // A vector(n) of plain records is left uninitialised rather than zeroed:
    // the arrays this allocator serves are written whole right after, and a
    // zeroing pass would touch every page once more.
    template <class U>
    void construct(U* place) noexcept(noexcept(U())) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tavrel
