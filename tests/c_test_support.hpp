// Helpers shared by the C interface tests: owning handles, reading the last
// error, comparing results bit for bit, and drivers for the argument checks
// every family makes in the same order (each family file gives its own table
// of cases, messages and extra checks).
#pragma once

#include "tavrel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace c_test {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline const std::string not_fitted_xy = "Interpolator not fitted. Call fit(x, y) first.";
inline const std::string null_pointers_xy = "x_ptr and y_ptr must be non-null";
inline const std::string null_pointers_many = "x_ptr and out_ptr must be non-null";

// A handle the test owns, destroyed through its family's destroy function.
template <typename T, void (*destroy)(T*)>
struct Destroyer {
    void operator()(T* handle) const { destroy(handle); }
};
template <typename T, void (*destroy)(T*)>
using Owned = std::unique_ptr<T, Destroyer<T, destroy>>;

using LastErrorAccessor = std::size_t (*)(char*, std::size_t);

// The calling thread's last error through one of the accessors (they all read
// the same message), without its terminating NUL, by the size-then-copy idiom
// of a C caller: the copy fills exactly the size asked for and no further.
inline std::string read_last_error(LastErrorAccessor accessor = tavrel_last_error) {
    const std::size_t needed = accessor(nullptr, 0);
    std::vector<char> buffer(needed + 4, 'x');
    EXPECT_EQ(accessor(buffer.data(), needed), needed);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(buffer[needed], 'x');
    return std::string(buffer.data(), needed - 1);
}

inline std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
    return out;
}

inline bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) { return bits(a) == bits(b); }

// Equal bits, or both NaN (whatever their payloads).
inline bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || same_bits(a, b); }

// One family of the C interface, as the shared drivers call it.
template <typename T>
struct Family {
    std::function<T*()> create;  // a new, unfitted handle
    void (*destroy)(T*);
    std::int32_t (*eval)(const T*, double, double*);
    std::int32_t (*eval_many)(const T*, const double*, std::size_t, double*);
    LastErrorAccessor last_error;
    std::string null_handle;
    std::string not_fitted = not_fitted_xy;
    std::int32_t (*fit_xy)(T*, const double*, std::size_t, const double*, std::size_t) = nullptr;
};

// eval: the handle, then the output pointer, then the fit; a failure writes nothing.
template <typename T>
void expect_eval_checks_in_order(const Family<T>& family, const T* unfitted) {
    double value = -1;
    EXPECT_EQ(family.eval(nullptr, 0.5, nullptr), -1);
    EXPECT_EQ(read_last_error(family.last_error), family.null_handle);
    EXPECT_EQ(family.eval(unfitted, 0.5, nullptr), -1);
    EXPECT_EQ(read_last_error(family.last_error), "out_value must be non-null");
    EXPECT_EQ(family.eval(unfitted, 0.5, &value), -1);
    EXPECT_EQ(read_last_error(family.last_error), family.not_fitted);
    EXPECT_EQ(value, -1);
}

// eval_many: the handle, then both pointers (before the count), then zero
// queries succeed without looking at the core, then the fit; a failure writes
// nothing.
template <typename T>
void expect_eval_many_checks_in_order(const Family<T>& family, const T* unfitted) {
    const double xs[] = {0.25, 0.75};
    double out[] = {-1, -1};
    EXPECT_EQ(family.eval_many(nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(read_last_error(family.last_error), family.null_handle);
    EXPECT_EQ(family.eval_many(nullptr, xs, 2, out), -1);
    EXPECT_EQ(read_last_error(family.last_error), family.null_handle);
    EXPECT_EQ(family.eval_many(unfitted, nullptr, 2, out), -1);
    EXPECT_EQ(read_last_error(family.last_error), null_pointers_many);
    EXPECT_EQ(family.eval_many(unfitted, xs, 2, nullptr), -1);
    EXPECT_EQ(read_last_error(family.last_error), null_pointers_many);
    EXPECT_EQ(family.eval_many(unfitted, nullptr, 0, out), -1);
    EXPECT_EQ(read_last_error(family.last_error), null_pointers_many);
    EXPECT_EQ(family.eval_many(unfitted, xs, 0, out), 0);
    EXPECT_EQ(read_last_error(family.last_error), "");
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    EXPECT_EQ(family.eval_many(unfitted, xs, 2, out), -1);
    EXPECT_EQ(read_last_error(family.last_error), family.not_fitted);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
}

// One call of an (x, y) fit on a new handle.
struct XyFitCase {
    const char* name;
    bool with_handle;
    const double* x_ptr;
    std::size_t x_len;
    const double* y_ptr;
    std::size_t y_len;
    std::string message;  // empty: succeeds
};

// Each case on a new handle: the status, the message, and after a failure a
// handle that is still unfitted.
template <typename T>
void expect_fit_cases(const Family<T>& family, const std::vector<XyFitCase>& cases) {
    for (const XyFitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<T, void (*)(T*)> handle(family.create(), family.destroy);
        ASSERT_NE(handle, nullptr);
        T* target = c.with_handle ? handle.get() : nullptr;
        EXPECT_EQ(family.fit_xy(target, c.x_ptr, c.x_len, c.y_ptr, c.y_len), c.message.empty() ? 0 : -1);
        EXPECT_EQ(read_last_error(family.last_error), c.message);
        if (c.message.empty()) continue;
        double value = -1;
        EXPECT_EQ(family.eval(handle.get(), 0.5, &value), -1);
        EXPECT_EQ(read_last_error(family.last_error), family.not_fitted);
        EXPECT_EQ(value, -1);
    }
}

// One array a family reports: its count, its copy, the name the copy's
// length message gives it, and the fit it needs (empty: readable unfitted).
// The count is 0 on an unfitted handle unless it is known from create.
template <typename T>
struct ArrayReport {
    const char* name;
    std::size_t (*count)(const T*);
    std::int32_t (*copy)(const T*, double*, std::size_t);
    LastErrorAccessor last_error;
    std::string null_handle;
    std::string not_fitted = not_fitted_xy;
    bool counted_from_create = false;
};

// The array by a C caller's count-then-copy idiom.
template <typename T>
std::vector<double> read_array(const ArrayReport<T>& report, const T* handle) {
    std::vector<double> values(report.count(handle));
    EXPECT_EQ(report.copy(handle, values.data(), values.size()), 0) << report.name;
    EXPECT_EQ(read_last_error(report.last_error), "");
    return values;
}

// The checks of a copy, in order, and of its count: a null handle (count 0,
// the last error untouched), a null buffer, the fit (before the length, so
// even for n = 0), then any length but count's, one short or one long; a
// refused copy writes nothing. `unfitted` is a new handle, `fitted` one with
// a non-empty array.
template <typename T>
void expect_array_report_checks(const ArrayReport<T>& report, const T* unfitted, const T* fitted) {
    SCOPED_TRACE(report.name);
    const std::size_t n = report.count(fitted);
    ASSERT_GT(n, 0u);
    std::vector<double> buffer(n + 1, -1.0);
    const auto untouched = [&] {
        for (double value : buffer) EXPECT_EQ(value, -1.0);
    };
    EXPECT_EQ(report.copy(nullptr, buffer.data(), n), -1);
    EXPECT_EQ(read_last_error(report.last_error), report.null_handle);
    EXPECT_EQ(report.count(nullptr), 0u);
    EXPECT_EQ(read_last_error(report.last_error), report.null_handle);  // count leaves it alone
    EXPECT_EQ(report.copy(fitted, nullptr, n), -1);
    EXPECT_EQ(read_last_error(report.last_error), "out_ptr must be non-null");
    if (!report.not_fitted.empty()) {
        if (!report.counted_from_create) {
            EXPECT_EQ(report.count(unfitted), 0u);
        }
        for (std::size_t length : {std::size_t{0}, n}) {
            EXPECT_EQ(report.copy(unfitted, buffer.data(), length), -1);
            EXPECT_EQ(read_last_error(report.last_error), report.not_fitted);
        }
    }
    for (std::size_t length : {n - 1, n + 1}) {
        EXPECT_EQ(report.copy(fitted, buffer.data(), length), -1);
        EXPECT_EQ(read_last_error(report.last_error), std::string(report.name) + " and output must have the same length (" +
                                                          std::to_string(n) + " vs " + std::to_string(length) + ")");
    }
    untouched();
    ASSERT_EQ(report.copy(fitted, buffer.data(), n), 0);
    EXPECT_EQ(read_last_error(report.last_error), "");
    EXPECT_EQ(buffer[n], -1.0);  // nothing past the n asked for
}

}  // namespace c_test
