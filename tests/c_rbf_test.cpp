// The RBF family of the C interface through libtavrel.so: the kernel id
// before epsilon, its own null-pointer texts, count and weights, and failed
// fits (repeated x, singular systems, a system too large) that change nothing;
// derivatives (orders 0 to 2, the linear kernel's right-hand slope) and
// integrals, in place too.
#include "tavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string null_handle = "rbf handle is null";
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
// Inside this namespace the constant hides the function nan() from <cmath>, so plain nan below is
// the value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// unique_ptr does not call its deleter for null, so a refused create needs no special care.
struct Destroy {
    void operator()(tavrel_rbf* handle) const { tavrel_rbf_destroy(handle); }
};
using Rbf = std::unique_ptr<tavrel_rbf, Destroy>;

// Two calls: the first, without a buffer, returns the size including the terminating zero, and the
// second copies the text. Dropping the last character removes that zero, so an empty message of
// size 1 becomes "".
std::string last_error() {
    std::string text(tavrel_rbf_last_error(nullptr, 0), '\0');
    tavrel_rbf_last_error(text.data(), text.size());
    text.pop_back();
    return text;
}

// Sizes the vector by count, because the copy is refused unless the lengths agree. The handle must
// be fitted; otherwise the copy fails.
std::vector<double> weights_of(const tavrel_rbf* handle) {
    std::vector<double> w(tavrel_rbf_count(handle));
    EXPECT_EQ(tavrel_rbf_weights(handle, w.data(), w.size()), 0);
    return w;
}

TEST(CRbf, CreateChecksTheKernelIdBeforeEpsilon) {
    struct Case {
        uint32_t id;
        double epsilon;
        const char* message;  // null: created
    };
    // The first row is wrong in both arguments and reports the id, which fixes the order. Zero and
    // negative epsilons are refused, minus infinity included, while NaN and plus infinity are let
    // through.
    const Case cases[] = {
        {5, 0.0, "Unknown kernel id"},
        {0xFFFFFFFFu, 1.0, "Unknown kernel id"},
        {0, 0.0, "epsilon must be positive"},
        {1, -1.0, "epsilon must be positive"},
        {2, -inf, "epsilon must be positive"},
        {0, nan, nullptr},
        {0, inf, nullptr},
        {4, 0.5, nullptr},
    };
    for (const Case& c : cases) {
        Rbf handle(tavrel_rbf_create(c.id, c.epsilon));
        if (c.message == nullptr) {
            EXPECT_NE(handle, nullptr);
            // Size 1 is an empty message, so create has cleared the text the refused rows left
            // behind.
            EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
        } else {
            // A refused create returns null, so the reason can only be read without a handle.
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(last_error(), c.message);
        }
    }
}

TEST(CRbf, NullPointersAndUnfittedHandles) {
    const double x[] = {0, 1};
    double out = 0;
    EXPECT_EQ(tavrel_rbf_fit(nullptr, x, 2, x, 2), -1);
    EXPECT_EQ(last_error(), null_handle);
    EXPECT_EQ(tavrel_rbf_count(nullptr), 0u);
    EXPECT_EQ(last_error(), null_handle);  // count leaves the last error alone
    EXPECT_EQ(tavrel_rbf_weights(nullptr, &out, 1), -1);
    EXPECT_EQ(last_error(), null_handle);

    Rbf handle(tavrel_rbf_create(4, 1.0));
    EXPECT_EQ(tavrel_rbf_fit(handle.get(), nullptr, 2, x, 2), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    EXPECT_EQ(tavrel_rbf_fit(handle.get(), x, 2, nullptr, 2), -1);
    EXPECT_EQ(last_error(), "pointer must not be null");
    // Null output, zero length and no fit all at once: the null output is reported first. With a
    // real pointer the next call gets as far as the fitted check.
    EXPECT_EQ(tavrel_rbf_weights(handle.get(), nullptr, 0), -1);
    EXPECT_EQ(last_error(), "out_ptr must be non-null");
    EXPECT_EQ(tavrel_rbf_weights(handle.get(), &out, 0), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(tavrel_rbf_eval(handle.get(), 0.5, &out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    // The same order for eval: the null output is reported although the handle is also unfitted.
    EXPECT_EQ(tavrel_rbf_eval(handle.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_rbf_eval_many(handle.get(), x, 0, &out), 0);  // zero queries skip the core
    EXPECT_EQ(tavrel_rbf_eval_many(handle.get(), x, 1, &out), -1);
    EXPECT_EQ(last_error(), not_fitted);
    EXPECT_EQ(tavrel_rbf_count(handle.get()), 0u);
}

TEST(CRbf, CountWeightsAndEvaluation) {
    // Linear kernel, x = [0, 1], y = [1, 3]: w = [3, 1], s(2) = 7.
    Rbf handle(tavrel_rbf_create(4, 1.0));
    const double x[] = {1, 0, 2, 3}, y[] = {3, 1, 1, 7};
    const double first[] = {0, 1};
    const double first_y[] = {1, 3};
    // The linear kernel is the distance, so each weight is fixed by the other point: s(0) = w1 = 1
    // and s(1) = w0 = 3. Then s(2) = 3 * 2 + 1 * 1 = 7.
    ASSERT_EQ(tavrel_rbf_fit(handle.get(), first, 2, first_y, 2), 0);
    EXPECT_EQ(weights_of(handle.get()), (std::vector<double>{3, 1}));
    double out = 0;
    ASSERT_EQ(tavrel_rbf_eval(handle.get(), 2.0, &out), 0);
    EXPECT_EQ(out, 7.0);

    // Fits the same handle again with four unordered points; the count must go from 2 to 4.
    ASSERT_EQ(tavrel_rbf_fit(handle.get(), x, 4, y, 4), 0);
    EXPECT_EQ(tavrel_rbf_count(handle.get()), 4u);
    double three[3];
    // One slot too few is refused with both lengths in the text, rather than filled with the first
    // three weights.
    EXPECT_EQ(tavrel_rbf_weights(handle.get(), three, 3), -1);
    EXPECT_EQ(last_error(), "weights and output must have the same length (4 vs 3)");
    double results[4];
    ASSERT_EQ(tavrel_rbf_eval_many(handle.get(), x, 4, results), 0);
    // The queries are the fitted points themselves, so the results must return y up to the
    // rounding of the solve.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(results[i], y[i], 1e-12);
}

TEST(CRbf, FailedFitsChangeNothing) {
    Rbf handle(tavrel_rbf_create(1, 1.0));
    const double x[] = {0, 1, 2}, y[] = {1, 2, 0};
    ASSERT_EQ(tavrel_rbf_fit(handle.get(), x, 3, y, 3), 0);
    const std::vector<double> before = weights_of(handle.get());

    // The two zeros are not neighbours, so comparing only adjacent values would miss them.
    const double repeated[] = {0, 1, 0};
    const double with_nan[] = {0, nan, 1};
    // These are distinct, so they pass the check for repeats. With the multiquadric sqrt(1 + r^2),
    // r = 1e-10 adds 1e-20 to 1, which a double cannot hold; all entries become 1, the rows are
    // equal, and elimination fails at the second pivot.
    const double close[] = {0, 1e-10, 2e-10};
    struct Case {
        const double* x;
        size_t x_len, y_len;
        const char* message;
    };
    const Case cases[] = {
        {x, 3, 2, "x and y must have the same length (3 vs 2)"},
        {x, 0, 0, "x and y cannot be empty"},
        {repeated, 3, 3, "x values must be distinct"},
        {with_nan, 3, 3, "x values must not be NaN"},
        {close, 3, 3, "Singular matrix near pivot 1"},
    };
    // The weights are compared after every refusal, so a row that damaged the handle is found at
    // once and not hidden by a later one.
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel_rbf_fit(handle.get(), c.x, c.x_len, y, c.y_len), -1);
        EXPECT_EQ(last_error(), c.message);
        EXPECT_EQ(weights_of(handle.get()), before);
    }
}

TEST(CRbf, SystemTooLargeIsOutOfMemory) {
    // 70000^2 entries are more than any machine here holds; refused before
    // any of it is allocated, with the handle unchanged.
    const std::size_t n = 70000;
    std::vector<double> x(n), y(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    // The same refusal is expected under two kernels. The system would need 70000^2 * 8 bytes,
    // about 39 GB. The small fit before it gives the handle a state to lose, and the count of 2
    // shows it was kept.
    for (uint32_t id : {0u, 4u}) {
        Rbf handle(tavrel_rbf_create(id, 1.0));
        const double small_x[] = {0, 1}, small_y[] = {1, 2};
        ASSERT_EQ(tavrel_rbf_fit(handle.get(), small_x, 2, small_y, 2), 0);
        EXPECT_EQ(tavrel_rbf_fit(handle.get(), x.data(), n, y.data(), n), -1);
        EXPECT_EQ(last_error(), "out of memory");
        EXPECT_EQ(tavrel_rbf_count(handle.get()), 2u);
    }
}

TEST(CRbf, NonFiniteValuesAndQueriesNeverFail) {
    Rbf handle(tavrel_rbf_create(0, 1.0));
    // NaN and infinity are accepted in y, although a NaN in x is refused.
    const double x[] = {0, 1, 2, 3}, y[] = {1, nan, inf, 2};
    ASSERT_EQ(tavrel_rbf_fit(handle.get(), x, 4, y, 4), 0);
    const double queries[] = {nan, inf, -inf, 0.5, 1e300};
    double out[5];
    // Only the return code is checked; with such data the values themselves carry no promise here.
    EXPECT_EQ(tavrel_rbf_eval_many(handle.get(), queries, 5, out), 0);
}

TEST(CRbf, DerivativesAndIntegralsOfTheLinearKernel) {
    // s(t) = 3 |t| + |t - 1|: slopes -4, 2, 4, the right-hand one at a centre.
    Rbf handle(tavrel_rbf_create(4, 1.0));
    const double x[] = {0, 1}, y[] = {1, 3};
    ASSERT_EQ(tavrel_rbf_fit(handle.get(), x, 2, y, 2), 0);
    double out = 0;
    // Left of 0 the slope is -3 - 1 = -4, between the centres 3 - 1 = 2, and right of 1 it is 3 +
    // 1 = 4. At 0 and 1 the larger, right-hand slope is expected.
    ASSERT_EQ(tavrel_rbf_derivative(handle.get(), 0.0, 1, &out), 0);
    EXPECT_EQ(out, 2.0);
    ASSERT_EQ(tavrel_rbf_derivative(handle.get(), 1.0, 1, &out), 0);
    EXPECT_EQ(out, 4.0);
    ASSERT_EQ(tavrel_rbf_derivative(handle.get(), 0.5, 2, &out), 0);
    EXPECT_EQ(out, 0.0);
    // 3 |t| contributes 6 and |t - 1| contributes 1/2 + 1/2, so the area is 7; swapping the limits
    // only flips the sign.
    ASSERT_EQ(tavrel_rbf_integral(handle.get(), 0.0, 2.0, &out), 0);
    EXPECT_EQ(out, 7.0);
    ASSERT_EQ(tavrel_rbf_integral(handle.get(), 2.0, 0.0, &out), 0);
    EXPECT_EQ(out, -7.0);

    double slopes[] = {-1.0, 0.0, 0.5, 1.0, 2.0};  // overwritten in place
    ASSERT_EQ(tavrel_rbf_derivative_many(handle.get(), slopes, 5, 1, slopes), 0);
    EXPECT_EQ(std::vector<double>(slopes, slopes + 5), (std::vector<double>{-4, 2, 2, 4, 4}));
    // Upper limits that become areas from 0. Up to 1: 1.5 + 0.5 = 2. Down to -1: 1.5 + 1.5 = 3,
    // negative because the limits fall.
    double areas[] = {1.0, 2.0, -1.0};
    ASSERT_EQ(tavrel_rbf_integral_many(handle.get(), 0.0, areas, 3, areas), 0);
    EXPECT_EQ(std::vector<double>(areas, areas + 3), (std::vector<double>{2, 7, -3}));

    EXPECT_EQ(tavrel_rbf_derivative(handle.get(), 0.5, 3, &out), -1);
    EXPECT_EQ(last_error(), "RBF derivatives are available for orders 0, 1 and 2, got 3");
    // Input and output are one array, so the order has to be refused before anything is written,
    // or the queries would be lost.
    double untouched[] = {0.5, 1.5};
    EXPECT_EQ(tavrel_rbf_derivative_many(handle.get(), untouched, 2, 7, untouched), -1);
    EXPECT_EQ(last_error(), "RBF derivatives are available for orders 0, 1 and 2, got 7");
    EXPECT_EQ(untouched[0], 0.5);
    // A NaN limit is an error, while a NaN query to eval_many is not.
    EXPECT_EQ(tavrel_rbf_integral(handle.get(), 0.0, nan, &out), -1);
    EXPECT_EQ(last_error(), "integration limits must be finite");
}

TEST(CRbf, BatchesGiveTheSingleCallsBitsInPlace) {
    const double x[] = {-2.0, -0.5, 0.25, 1.0, 2.5}, y[] = {1.0, -1.0, 0.5, 2.0, 0.0};
    // 37 queries: every lane width and a tail, a centre and the far tails.
    std::vector<double> queries(37);
    // 7 and 37 share no factor, so i * 7 % 37 takes each value from 0 to 36 once: the queries
    // cover -5 to 4.72 evenly but out of order.
    for (std::size_t i = 0; i < queries.size(); ++i) queries[i] = -5.0 + 0.27 * static_cast<double>((i * 7) % 37);
    // Puts one query exactly on a centre, which the grid would not guarantee.
    queries[5] = 0.25;
    for (uint32_t id = 0; id < 5; ++id) {
        Rbf handle(tavrel_rbf_create(id, 1.7));
        ASSERT_EQ(tavrel_rbf_fit(handle.get(), x, 5, y, 5), 0) << id;
        for (int32_t order = 0; order <= 2; ++order) {
            // The call overwrites its input, so every order starts from a fresh copy, and the
            // single calls use the untouched queries.
            std::vector<double> buffer = queries;
            ASSERT_EQ(tavrel_rbf_derivative_many(handle.get(), buffer.data(), buffer.size(), order, buffer.data()), 0);
            for (std::size_t i = 0; i < queries.size(); ++i) {
                double single = 0;
                ASSERT_EQ(tavrel_rbf_derivative(handle.get(), queries[i], order, &single), 0);
                // memcmp compares the bits, so 0 and -0 count as different, which == would not
                // notice.
                EXPECT_EQ(std::memcmp(&single, &buffer[i], sizeof single), 0)
                    << id << " " << order << " " << queries[i];
            }
        }
        std::vector<double> buffer = queries;
        // All areas start at -1, itself neither a centre nor an end of the data; upper limits
        // below it give reversed intervals.
        ASSERT_EQ(tavrel_rbf_integral_many(handle.get(), -1.0, buffer.data(), buffer.size(), buffer.data()), 0);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            double single = 0;
            ASSERT_EQ(tavrel_rbf_integral(handle.get(), -1.0, queries[i], &single), 0);
            EXPECT_EQ(std::memcmp(&single, &buffer[i], sizeof single), 0) << id << " " << queries[i];
        }
    }
}

}  // namespace
