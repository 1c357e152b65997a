// Every C family under concurrent use: eight threads evaluate one fitted
// handle at once and must see the single-threaded results bit for bit, while
// each also fails on purpose and must read back its own message. A family
// joins by adding one row to the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <bit>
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
                    std::bit_cast<std::uint64_t>(single) != std::bit_cast<std::uint64_t>(expected_random[round])) {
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

INSTANTIATE_TEST_SUITE_P(EveryFamily, CFamilyThreads, testing::Range<std::size_t>(0, families().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(families()[info.param].name);
                         });

}  // namespace
