// Every C family under concurrent use: eight threads evaluate one fitted
// handle at once and must see the single-threaded results bit for bit, while
// each also fails on purpose and must read back its own message. The same
// table checks eval_many with overlapping buffers. A family joins by adding
// one row to the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tavrel.h"

namespace {

// What the test needs of a family, on an untyped handle.
struct CFamily {
    const char* name;
    std::function<void*()> create_fitted;  // a handle fitted to the family's sample data
    std::function<void(void*)> destroy;
    std::function<std::int32_t(const void*, double, double*)> eval;
    std::function<std::int32_t(const void*, const double*, std::size_t, double*)> eval_many;
    // Failures a thread can provoke while others evaluate the shared handle:
    // each only reads the handle (or passes none), with its expected message.
    std::vector<std::pair<std::string, std::function<std::int32_t(const void*)>>> failures;
    double query_low, query_high;
    // Whether eval gives eval_many's bits; where it does not (the Chebyshev
    // batch maps its queries another way), eval is held to its own
    // single-threaded results.
    bool eval_matches_eval_many = true;
};

std::vector<double> sample_x() {
    std::vector<double> x;
    for (int i = 0; i < 300; ++i) x.push_back(i * 0.37 + 0.01 * (i % 7));
    return x;
}

std::vector<double> sample_y(const std::vector<double>& x) {
    std::vector<double> y;
    for (double v : x) y.push_back(v * v - 3 * v + 1);
    return y;
}

const std::vector<CFamily>& families() {
    static const std::vector<CFamily> rows = {
        {
            "linear",
            [] {
                auto* handle = tavrel_linear_create();
                const auto x = sample_x();
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_linear_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_linear_destroy(static_cast<tavrel_linear*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_linear_eval(static_cast<const tavrel_linear*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_linear_eval_many(static_cast<const tavrel_linear*>(h), x, n, out);
            },
            {
                {"linear handle is null", [](const void*) { double v; return tavrel_linear_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) { return tavrel_linear_eval(static_cast<const tavrel_linear*>(h), 0.5, nullptr); }},
                {"x_ptr and out_ptr must be non-null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_linear_eval_many(static_cast<const tavrel_linear*>(h), nullptr, 2, out);
                 }},
                {"x and y must have the same length",
                 [](const void*) {
                     // A handle of the thread's own: fit needs it alone.
                     auto* own = tavrel_linear_create();
                     const double x[] = {0, 1, 2}, y[] = {0, 1};
                     const auto status = tavrel_linear_fit(own, x, 3, y, 2);
                     tavrel_linear_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
        {
            "newton",
            [] {
                // A polynomial that the samples of a smooth function keep
                // well behaved: 12 points on [0, 11].
                auto* handle = tavrel_newton_create();
                std::vector<double> x, y;
                for (int i = 0; i < 12; ++i) {
                    x.push_back(i + 0.1 * (i % 3));
                    y.push_back(0.5 * x.back() - 0.02 * x.back() * x.back());
                }
                EXPECT_EQ(tavrel_newton_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_newton_destroy(static_cast<tavrel_newton*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_newton_eval(static_cast<const tavrel_newton*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_newton_eval_many(static_cast<const tavrel_newton*>(h), x, n, out);
            },
            {
                {"newton handle is null", [](const void*) { double v; return tavrel_newton_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) { return tavrel_newton_eval(static_cast<const tavrel_newton*>(h), 0.5, nullptr); }},
                {"x_ptr and out_ptr must be non-null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_newton_eval_many(static_cast<const tavrel_newton*>(h), nullptr, 2, out);
                 }},
                {"x and y cannot be empty",
                 [](const void*) {
                     auto* own = tavrel_newton_create();
                     const double x[] = {0}, y[] = {0};
                     const auto status = tavrel_newton_fit(own, x, 0, y, 0);
                     tavrel_newton_destroy(own);
                     return status;
                 }},
            },
            -1.0,
            12.0,
        },
        {
            "lagrange",
            [] {
                // Chebyshev points on [0, 111]: 300 of them would make the
                // weights overflow, 40 keep the polynomial well conditioned.
                auto* handle = tavrel_lagrange_create();
                std::vector<double> x;
                for (int i = 0; i < 40; ++i) x.push_back(55.5 + 55.5 * std::cos(3.141592653589793 * (i + 0.5) / 40));
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_lagrange_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_lagrange_destroy(static_cast<tavrel_lagrange*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_lagrange_eval(static_cast<const tavrel_lagrange*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_lagrange_eval_many(static_cast<const tavrel_lagrange*>(h), x, n, out);
            },
            {
                {"lagrange handle is null",
                 [](const void*) { double v; return tavrel_lagrange_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) {
                     return tavrel_lagrange_eval(static_cast<const tavrel_lagrange*>(h), 0.5, nullptr);
                 }},
                {"y_ptr must be non-null",
                 [](const void* h) {
                     // Refused before the core is touched, so the shared
                     // handle serves although update_y is an edit.
                     return tavrel_lagrange_update_y(static_cast<tavrel_lagrange*>(const_cast<void*>(h)), nullptr, 3);
                 }},
                {"x_new 1 already exists",
                 [](const void*) {
                     // A handle of the thread's own: add_point needs it alone.
                     auto* own = tavrel_lagrange_create();
                     const double x[] = {0, 1}, y[] = {0, 1};
                     tavrel_lagrange_fit(own, x, 2, y, 2);
                     const auto status = tavrel_lagrange_add_point(own, 1.0, 5.0);
                     tavrel_lagrange_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
        {
            "hermite",
            [] {
                // A few well-spread points: the polynomial has degree 2n - 1.
                auto* handle = tavrel_hermite_create();
                const std::vector<double> x = {-1.0, -0.4, 0.1, 0.5, 1.0};
                std::vector<double> y, dy;
                for (double v : x) {
                    y.push_back(v * v - 3 * v + 1);
                    dy.push_back(2 * v - 3);
                }
                EXPECT_EQ(tavrel_hermite_fit(handle, x.data(), x.size(), y.data(), y.size(), dy.data(), dy.size()),
                          0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_hermite_destroy(static_cast<tavrel_hermite*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_hermite_eval(static_cast<const tavrel_hermite*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_hermite_eval_many(static_cast<const tavrel_hermite*>(h), x, n, out);
            },
            {
                {"hermite handle is null", [](const void*) { double v; return tavrel_hermite_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) { return tavrel_hermite_eval(static_cast<const tavrel_hermite*>(h), 0.5, nullptr); }},
                {"x_ptr and out_ptr must be non-null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_hermite_eval_many(static_cast<const tavrel_hermite*>(h), nullptr, 2, out);
                 }},
                {"x, y, and dy must all have the same length",
                 [](const void*) {
                     auto* own = tavrel_hermite_create();
                     const double x[] = {0, 1, 2}, y[] = {0, 1, 2}, dy[] = {0, 1};
                     const auto status = tavrel_hermite_fit(own, x, 3, y, 3, dy, 2);
                     tavrel_hermite_destroy(own);
                     return status;
                 }},
            },
            -1.5,
            1.5,
        },
        {
            "least_squares",
            [] {
                auto* handle = tavrel_least_squares_create(3);
                const auto x = sample_x();
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_least_squares_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_least_squares_destroy(static_cast<tavrel_least_squares*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_least_squares_eval(static_cast<const tavrel_least_squares*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_least_squares_eval_many(static_cast<const tavrel_least_squares*>(h), x, n, out);
            },
            {
                {"least squares handle is null",
                 [](const void*) { double v; return tavrel_least_squares_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) {
                     return tavrel_least_squares_eval(static_cast<const tavrel_least_squares*>(h), 0.5, nullptr);
                 }},
                {"pointer is null",
                 [](const void*) {
                     auto* own = tavrel_least_squares_create(1);
                     const double y[] = {0, 1};
                     const auto status = tavrel_least_squares_fit(own, nullptr, 2, y, 2);
                     tavrel_least_squares_destroy(own);
                     return status;
                 }},
                {"Singular matrix near pivot 1",
                 [](const void*) {
                     // A handle of the thread's own: fit needs it alone.
                     auto* own = tavrel_least_squares_create(1);
                     const double x[] = {2, 2, 2}, y[] = {0, 1, 2};
                     const auto status = tavrel_least_squares_fit(own, x, 3, y, 3);
                     tavrel_least_squares_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
        {
            "rbf",
            [] {
                // Gaussian with eps = 3 on the (slightly uneven) sample x: a
                // well-conditioned system, evaluated by direct summation.
                auto* handle = tavrel_rbf_create(0, 3.0);
                const auto x = sample_x();
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_rbf_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_rbf_destroy(static_cast<tavrel_rbf*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_rbf_eval(static_cast<const tavrel_rbf*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_rbf_eval_many(static_cast<const tavrel_rbf*>(h), x, n, out);
            },
            {
                {"rbf handle is null", [](const void*) { double v; return tavrel_rbf_eval(nullptr, 0.5, &v); }},
                {"Unknown kernel id", [](const void*) { return tavrel_rbf_create(5, 0.0) == nullptr ? -1 : 0; }},
                {"weights and output must have the same length (300 vs 3)",
                 [](const void* h) {
                     double w[3];
                     return tavrel_rbf_weights(static_cast<const tavrel_rbf*>(h), w, 3);
                 }},
                {"x values must be distinct",
                 [](const void*) {
                     auto* own = tavrel_rbf_create(4, 1.0);
                     const double x[] = {1, 0, 1}, y[] = {0, 1, 2};
                     const auto status = tavrel_rbf_fit(own, x, 3, y, 3);
                     tavrel_rbf_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
        {
            "chebyshev",
            [] {
                // 64 nodes on the sample range, y from the sample curve.
                auto* handle = tavrel_chebyshev_create(64, 0.0, 120.0, true);
                std::vector<double> y;
                for (int j = 0; j < 64; ++j) y.push_back(std::sin(j * 0.3) * 10.0 + j);
                EXPECT_EQ(tavrel_chebyshev_fit(handle, y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_chebyshev_destroy(static_cast<tavrel_chebyshev*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_chebyshev_eval(static_cast<const tavrel_chebyshev*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_chebyshev_eval_many(static_cast<const tavrel_chebyshev*>(h), x, n, out);
            },
            {
                {"chebyshev handle is null",
                 [](const void*) { double v; return tavrel_chebyshev_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) {
                     return tavrel_chebyshev_eval(static_cast<const tavrel_chebyshev*>(h), 0.5, nullptr);
                 }},
                {"x value 120.5000 is outside interpolation range [0.0000, 120.0000]",
                 [](const void* h) {
                     double v;
                     return tavrel_chebyshev_eval(static_cast<const tavrel_chebyshev*>(h), 120.5, &v);
                 }},
                {"pointer must not be null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_chebyshev_eval_many(static_cast<const tavrel_chebyshev*>(h), nullptr, 2, out);
                 }},
                {"n_points must be positive",
                 [](const void*) { return tavrel_chebyshev_create(0, 0.0, 1.0, true) == nullptr ? -1 : 0; }},
            },
            0.0,
            120.0,
            false,
        },
        {
            "cubic_spline",
            [] {
                auto* handle = tavrel_cubic_spline_create();
                const auto x = sample_x();
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_cubic_spline_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_cubic_spline_destroy(static_cast<tavrel_cubic_spline*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_cubic_spline_eval(static_cast<const tavrel_cubic_spline*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_cubic_spline_eval_many(static_cast<const tavrel_cubic_spline*>(h), x, n, out);
            },
            {
                {"cubic_spline handle is null",
                 [](const void*) { double v; return tavrel_cubic_spline_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) {
                     return tavrel_cubic_spline_eval(static_cast<const tavrel_cubic_spline*>(h), 0.5, nullptr);
                 }},
                {"x_ptr and out_ptr must be non-null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_cubic_spline_eval_many(static_cast<const tavrel_cubic_spline*>(h), nullptr, 2,
                                                          out);
                 }},
                {"Cubic spline interpolation requires at least 2 data points",
                 [](const void*) {
                     // A handle of the thread's own: fit needs it alone.
                     auto* own = tavrel_cubic_spline_create();
                     const double x[] = {0}, y[] = {0};
                     const auto status = tavrel_cubic_spline_fit(own, x, 1, y, 1);
                     tavrel_cubic_spline_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
        {
            "quadratic",
            [] {
                auto* handle = tavrel_quadratic_create();
                const auto x = sample_x();
                const auto y = sample_y(x);
                EXPECT_EQ(tavrel_quadratic_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return static_cast<void*>(handle);
            },
            [](void* h) { tavrel_quadratic_destroy(static_cast<tavrel_quadratic*>(h)); },
            [](const void* h, double x, double* out) {
                return tavrel_quadratic_eval(static_cast<const tavrel_quadratic*>(h), x, out);
            },
            [](const void* h, const double* x, std::size_t n, double* out) {
                return tavrel_quadratic_eval_many(static_cast<const tavrel_quadratic*>(h), x, n, out);
            },
            {
                {"quadratic handle is null",
                 [](const void*) { double v; return tavrel_quadratic_eval(nullptr, 0.5, &v); }},
                {"out_value must be non-null",
                 [](const void* h) {
                     return tavrel_quadratic_eval(static_cast<const tavrel_quadratic*>(h), 0.5, nullptr);
                 }},
                {"x_ptr and out_ptr must be non-null",
                 [](const void* h) {
                     double out[2];
                     return tavrel_quadratic_eval_many(static_cast<const tavrel_quadratic*>(h), nullptr, 2, out);
                 }},
                {"Quadratic interpolation requires at least 3 data points",
                 [](const void*) {
                     // A handle of the thread's own: fit needs it alone.
                     auto* own = tavrel_quadratic_create();
                     const double x[] = {0, 1}, y[] = {0, 1};
                     const auto status = tavrel_quadratic_fit(own, x, 2, y, 2);
                     tavrel_quadratic_destroy(own);
                     return status;
                 }},
            },
            -5.0,
            120.0,
        },
    };
    return rows;
}

std::string last_error() {
    std::string text(tavrel_last_error(nullptr, 0), '\0');
    tavrel_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    }
    return true;
}

class CFamilyThreads : public testing::TestWithParam<std::size_t> {};

TEST_P(CFamilyThreads, SharedHandleEvaluatesAlikeWhileEachThreadKeepsItsMessage) {
    const CFamily& family = families()[GetParam()];
    void* handle = family.create_fitted();
    ASSERT_NE(handle, nullptr);

    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> query(family.query_low, family.query_high);
    std::vector<double> random_queries(2000);
    for (double& q : random_queries) q = query(rng);
    std::vector<double> sorted_queries = random_queries;
    std::sort(sorted_queries.begin(), sorted_queries.end());

    auto evaluate_batch = [&](const std::vector<double>& queries) {
        std::vector<double> out(queries.size());
        EXPECT_EQ(family.eval_many(handle, queries.data(), queries.size(), out.data()), 0);
        return out;
    };
    const std::vector<double> expected_random = evaluate_batch(random_queries);
    const std::vector<double> expected_sorted = evaluate_batch(sorted_queries);
    std::vector<double> expected_single = expected_random;
    if (!family.eval_matches_eval_many) {
        for (std::size_t i = 0; i < expected_single.size(); ++i) {
            EXPECT_EQ(family.eval(handle, random_queries[i], &expected_single[i]), 0);
        }
    }

    constexpr std::size_t thread_count = 8;
    constexpr int rounds = 50;
    std::barrier sync(static_cast<std::ptrdiff_t>(thread_count));
    std::vector<int> wrong_values(thread_count, 0), wrong_messages(thread_count, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            const auto& [message, provoke] = family.failures[t % family.failures.size()];
            std::vector<double> out(random_queries.size());
            for (int round = 0; round < rounds; ++round) {
                sync.arrive_and_wait();
                const bool sorted = (round + t) % 2 == 0;
                const auto& queries = sorted ? sorted_queries : random_queries;
                if (family.eval_many(handle, queries.data(), queries.size(), out.data()) != 0 ||
                    !same_bits(out, sorted ? expected_sorted : expected_random)) {
                    ++wrong_values[t];
                }
                double single = 0;
                if (family.eval(handle, random_queries[round], &single) != 0 ||
                    std::bit_cast<std::uint64_t>(single) != std::bit_cast<std::uint64_t>(expected_single[round])) {
                    ++wrong_values[t];
                }
                if (provoke(handle) != -1) ++wrong_messages[t];
                sync.arrive_and_wait();  // every thread has failed before any reads back
                if (last_error() != message) ++wrong_messages[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < thread_count; ++t) {
        EXPECT_EQ(wrong_values[t], 0) << family.name << ", thread " << t;
        EXPECT_EQ(wrong_messages[t], 0) << family.name << ", thread " << t;
    }
    family.destroy(handle);
}

// Queries and results in one buffer, or in two that overlap, give the results
// of separate buffers, whatever the order of the queries.
TEST_P(CFamilyThreads, EvalManyInPlaceEqualsSeparateBuffers) {
    const CFamily& family = families()[GetParam()];
    void* handle = family.create_fitted();
    ASSERT_NE(handle, nullptr);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> query(family.query_low, family.query_high);
    std::vector<double> random_queries(300);
    for (double& q : random_queries) q = query(rng);
    std::vector<double> sorted_queries = random_queries;
    std::sort(sorted_queries.begin(), sorted_queries.end());
    for (const auto* queries : {&random_queries, &sorted_queries}) {
        const std::size_t n = queries->size();
        std::vector<double> expected(n);
        ASSERT_EQ(family.eval_many(handle, queries->data(), n, expected.data()), 0);
        // The output at the queries themselves, and shifted by 1 and 7 in
        // both directions within one larger buffer.
        for (std::ptrdiff_t shift : {0, 1, -1, 7, -7}) {
            std::vector<double> buffer(n + 16, -1.0);
            double* input = buffer.data() + 8;
            std::copy(queries->begin(), queries->end(), input);
            double* output = input + shift;
            ASSERT_EQ(family.eval_many(handle, input, n, output), 0) << family.name << ", shift " << shift;
            EXPECT_TRUE(same_bits(std::vector<double>(output, output + n), expected))
                << family.name << ", shift " << shift;
        }
    }
    family.destroy(handle);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, CFamilyThreads, testing::Range<std::size_t>(0, families().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(families()[info.param].name);
                         });

}  // namespace
