// Result arrays: the arrays that batch calls return, allocated here so that
// large ones reuse the memory of freed ones.
#include "binding.hpp"

#include <atomic>
#include <chrono>
#include <cstring>

#include "core/buffer_cache.hpp"

#define PY_ARRAY_UNIQUE_SYMBOL tavrel_ARRAY_API
#define NO_IMPORT_ARRAY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
// As in binding.cpp, whose import checks the version.
#define NPY_TARGET_VERSION NPY_1_22_API_VERSION
#include <numpy/arrayobject.h>

namespace tavrel::python {

namespace {

// Large result arrays are allocated through NumPy's memory-handler protocol
// from a BufferCache, and go back to it when NumPy frees them: the next batch
// of about the same size writes into pages already mapped. To the caller
// they are ordinary arrays that own their data.
constexpr std::size_t cached_result_bytes = std::size_t{256} << 10;

BufferCache& result_buffers() {
    // Never destroyed: an array may be freed after static destruction.
    static auto* cache = new BufferCache({.smallest_cached_bytes = cached_result_bytes,
                                          .total_bytes_limit = std::size_t{64} << 20,
                                          .idle_limit = std::chrono::seconds(1)});
    return *cache;
}

void* allocate_result(void*, std::size_t bytes) { return result_buffers().allocate(bytes); }

void* allocate_zeroed_result(void*, std::size_t count, std::size_t size) {
    if (size != 0 && count > std::size_t(-1) / size) return nullptr;
    void* block = result_buffers().allocate(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

void* reallocate_result(void*, void* block, std::size_t bytes) { return result_buffers().reallocate(block, bytes); }

void release_result(void*, void* block, std::size_t) { result_buffers().release(block); }

PyDataMem_Handler result_handler = {
    "tavrel_result_buffers",
    1,
    {nullptr, allocate_result, allocate_zeroed_result, reallocate_result, release_result},
};

// NumPy's handle on result_handler, made at the first large result and kept
// for the life of the process, like the arrays that refer to it. Null with
// an error set when it cannot be made. Atomic: without an interpreter lock
// two threads may make one at once, and one keeps the other's.
PyObject* result_handler_capsule() {
    static std::atomic<PyObject*> capsule{nullptr};
    PyObject* made = capsule.load(std::memory_order_acquire);
    if (made != nullptr) return made;
    made = PyCapsule_New(&result_handler, "mem_handler", nullptr);
    if (made == nullptr) return nullptr;
    PyObject* expected = nullptr;
    if (!capsule.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return expected;
    }
    return made;
}

}  // namespace

PyObject* new_result_array(std::size_t length) {
    auto dimension = static_cast<npy_intp>(length);
    if (length < cached_result_bytes / sizeof(double)) return PyArray_SimpleNew(1, &dimension, NPY_DOUBLE);
    PyObject* capsule = result_handler_capsule();
    if (capsule == nullptr) return nullptr;
    // The handler is a context variable: set for this allocation only.
    PyObject* previous = PyDataMem_SetHandler(capsule);
    if (previous == nullptr) return nullptr;
    Ref result(PyArray_SimpleNew(1, &dimension, NPY_DOUBLE));
    Ref failure = result ? Ref() : take_exception();
    Ref restored(PyDataMem_SetHandler(previous));
    Py_DECREF(previous);
    if (!restored) return nullptr;
    if (failure) restore_exception(std::move(failure));
    return result.release();
}

}  // namespace tavrel::python
