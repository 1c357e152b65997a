// The C interface as a caller sees it through libtavrel.so: status codes, the
// order of the argument checks, the per-thread last error and its accessor.
#include "c_calculus_test_support.hpp"
#include "c_test_support.hpp"

#include <algorithm>
#include <barrier>
#include <cstring>
#include <random>
#include <thread>

namespace {

using namespace c_test;
using c_test::inf;
using c_test::nan;  // not <cmath>'s nan()

const std::string not_fitted = not_fitted_xy;
// LastErrorCopiesWhatFits relies on the 21 characters of this text: its sizes and cut-off strings
// must change together with it.
const std::string null_handle = "linear handle is null";

// The last error is read through the general tavrel_last_error, not the linear name for it;
// EveryFamilyNameReadsTheSameMessage covers the other names. With .fit_xy set, the shared fit
// table can run on this family.
const Family<tavrel_linear> linear = {.create = tavrel_linear_create,
                                      .destroy = tavrel_linear_destroy,
                                      .eval = tavrel_linear_eval,
                                      .eval_many = tavrel_linear_eval_many,
                                      .last_error = tavrel_last_error,
                                      .null_handle = null_handle,
                                      .fit_xy = tavrel_linear_fit};

using Linear = Owned<tavrel_linear, tavrel_linear_destroy>;

Linear make_linear() {
    Linear handle(tavrel_linear_create());
    EXPECT_NE(handle, nullptr);
    return handle;
}

// The handle is returned even when the fit fails, with that failure already recorded, so the
// calling test goes on with an unfitted handle.
Linear make_fitted(const std::vector<double>& x, const std::vector<double>& y) {
    Linear handle = make_linear();
    EXPECT_EQ(tavrel_linear_fit(handle.get(), x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

std::string last_error() { return read_last_error(); }

// Leaves "linear handle is null" (21 bytes) as the thread's last error.
void fail_on_null_handle() {
    double out = 0;
    // ASSERT leaves only this helper when it fails; the calling test continues. Tests that depend
    // on the message check it again themselves.
    ASSERT_EQ(tavrel_linear_eval(nullptr, 0.0, &out), -1);
}

std::vector<double> eval_many(const tavrel_linear* handle, const std::vector<double>& xs) {
    // The results start at -1 rather than 0, so an element left unwritten is not mistaken for a
    // computed zero.
    std::vector<double> out(xs.size(), -1.0);
    EXPECT_EQ(tavrel_linear_eval_many(handle, xs.data(), xs.size(), out.data()), 0);
    return out;
}

TEST(CLinear, CreateClearsTheLastError) {
    // The message must exist before the handle is created, otherwise an empty text afterwards
    // would prove nothing.
    fail_on_null_handle();
    ASSERT_EQ(last_error(), null_handle);
    Linear handle = make_linear();
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);
    EXPECT_EQ(last_error(), "");
}

TEST(CLinear, DestroyKeepsTheLastError) {
    // The handle is created before the failure, because creating one clears the last error.
    Linear handle = make_linear();
    fail_on_null_handle();
    // Destroying null is accepted and leaves the message alone; reset() below then does the same
    // check with a real handle.
    tavrel_linear_destroy(nullptr);
    EXPECT_EQ(last_error(), null_handle);
    handle.reset();
    EXPECT_EQ(last_error(), null_handle);
    // Reading does not clear either.
    EXPECT_EQ(last_error(), null_handle);
}

TEST(CLinear, FitsUnsortedPointsAndEvaluates) {
    // Sorted, the points lie on y = 10x from 0 to 2, with the end values held outside: 0.5 gives
    // 5, while -3 gives 0 and not -30.
    Linear handle = make_fitted({2, 0, 1}, {20, 0, 10});
    double value = -1;
    ASSERT_EQ(tavrel_linear_eval(handle.get(), 0.5, &value), 0);
    EXPECT_EQ(value, 5.0);
    ASSERT_EQ(tavrel_linear_eval(handle.get(), -3.0, &value), 0);
    EXPECT_EQ(value, 0.0);
    ASSERT_EQ(tavrel_linear_eval(handle.get(), 1.5, &value), 0);
    EXPECT_EQ(value, 15.0);
    // The batch is unsorted and its answers keep the order of the queries: 2.5 is held at 20 and
    // 1.25 gives 12.5.
    EXPECT_EQ(eval_many(handle.get(), {2.5, 0.5, -1, 1.25}), (std::vector<double>{20, 5, 0, 12.5}));
}

TEST(CLinear, FitChecksArgumentsInOrder) {
    const double x[] = {0, 1, 2};
    const double repeated[] = {1, 0, 1};
    const double with_nan[] = {0, nan, 2};
    const double y[] = {5, 6, 7};
    // The second column tells whether a real handle is passed. Rows with several faults fix the
    // order of the checks; the first one has a null handle, null arrays and unequal lengths, and
    // only the handle may be reported.
    expect_fit_cases(linear, {
        {"null handle first", false, nullptr, 3, nullptr, 2, null_handle},
        {"null x", true, nullptr, 3, y, 2, "x_ptr and y_ptr must be non-null"},
        {"null y, zero lengths", true, x, 0, nullptr, 0, "x_ptr and y_ptr must be non-null"},
        {"lengths, without counts", true, x, 3, y, 2, "x and y must have the same length"},
        {"lengths before emptiness", true, x, 0, y, 2, "x and y must have the same length"},
        {"empty", true, x, 0, y, 0, "x and y cannot be empty"},
        {"duplicates", true, repeated, 3, y, 3, "x values must be distinct"},
        {"NaN", true, with_nan, 3, y, 3, "x values must not be NaN"},
    });
}

TEST(CLinear, EvalChecksArgumentsInOrder) {
    Linear unfitted = make_linear();
    expect_eval_checks_in_order(linear, unfitted.get());

    double value = -1;
    // The line y = 4x: with a fitted handle a null output is the only fault left, and the good
    // call after it must give 4 * 0.25 = 1 and clear the message.
    Linear handle = make_fitted({0, 1}, {0, 4});
    EXPECT_EQ(tavrel_linear_eval(handle.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    EXPECT_EQ(tavrel_linear_eval(handle.get(), 0.25, &value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(last_error(), "");
}

TEST(CLinear, EvalManyChecksArgumentsInOrder) {
    Linear unfitted = make_linear();
    expect_eval_many_checks_in_order(linear, unfitted.get());

    const double xs[] = {0.25, 0.75};
    double out[] = {-1, -1};
    // The same line y = 4x in a batch: 0.25 gives 1 and 0.75 gives 3.
    Linear handle = make_fitted({0, 1}, {0, 4});
    EXPECT_EQ(tavrel_linear_eval_many(handle.get(), xs, 2, out), 0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 3.0);
}

TEST(CLinear, SuccessClearsAndFailureReplacesTheLastError) {
    const double x[] = {0, 1}, y[] = {2, 3};
    double value = 0, out[1];
    Linear handle = make_linear();

    // Each block first plants an error, so that the empty message afterwards can only come from
    // the successful call between them.
    fail_on_null_handle();
    EXPECT_EQ(tavrel_linear_fit(handle.get(), x, 2, y, 2), 0);
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);

    fail_on_null_handle();
    EXPECT_EQ(tavrel_linear_eval(handle.get(), 0.5, &value), 0);
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);

    fail_on_null_handle();
    // A count of 1 uses just the first element of x, which matches the single element of out.
    EXPECT_EQ(tavrel_linear_eval_many(handle.get(), x, 1, out), 0);
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 1u);

    // A shorter message replaces a longer one entirely.
    EXPECT_EQ(tavrel_linear_eval(handle.get(), 0.5, nullptr), -1);
    EXPECT_EQ(last_error(), "out_value must be non-null");
    // The old text has 26 characters and the new one 21. Copied without its terminator, the new
    // text would keep the old tail and read "linear handle is null-null".
    fail_on_null_handle();
    EXPECT_EQ(last_error(), null_handle);
}

TEST(CLinear, LastErrorCopiesWhatFits) {
    fail_on_null_handle();
    // The result is the full size with the terminator, 21 + 1, whatever the buffer holds. A caller
    // can ask with a null buffer first and then allocate; a null buffer is not written to even
    // with a length of 100.
    EXPECT_EQ(tavrel_last_error(nullptr, 0), 22u);
    EXPECT_EQ(tavrel_last_error(nullptr, 100), 22u);

    char buffer[64];
    // The fill with 'x' marks every byte, so the checks can tell which ones the call wrote. It is
    // repeated before later calls to wipe out the earlier copy.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(tavrel_last_error(buffer, 0), 22u);
    EXPECT_EQ(buffer[0], 'x');

    // Room for one byte holds only the terminator, so the result is an empty string and the next
    // byte stays as it was.
    EXPECT_EQ(tavrel_last_error(buffer, 1), 22u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // Eight bytes take seven characters, "linear " with its space, and the terminator; buffer[8]
    // lies past the given length and must stay untouched.
    EXPECT_EQ(tavrel_last_error(buffer, 8), 22u);
    EXPECT_EQ(std::string(buffer), "linear ");
    EXPECT_EQ(buffer[8], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // One byte short of the full size: the terminator takes the last place and the final letter is
    // dropped.
    EXPECT_EQ(tavrel_last_error(buffer, 21), 22u);
    EXPECT_EQ(std::string(buffer), "linear handle is nul");

    std::memset(buffer, 'x', sizeof buffer);
    // The exact fit, 21 characters and the terminator, is the smallest length that keeps the whole
    // text.
    EXPECT_EQ(tavrel_last_error(buffer, 22), 22u);
    EXPECT_EQ(std::string(buffer), null_handle);

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(tavrel_last_error(buffer, sizeof buffer), 22u);
    EXPECT_EQ(std::string(buffer), null_handle);
    // With room to spare the copy ends at the terminator in buffer[22 - 1]; the rest of the buffer
    // is not padded.
    EXPECT_EQ(buffer[22], 'x');
}

TEST(CLinear, NewThreadStartsWithoutMessage) {
    fail_on_null_handle();
    std::size_t returned = 0;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The join completes the writes to returned and buffer before this thread reads them. The
    // checks run here on the copied results.
    std::thread([&] { returned = tavrel_last_error(buffer, sizeof buffer); }).join();
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    // The message of this thread survives the other thread's empty one, so the two are stored
    // separately.
    EXPECT_EQ(last_error(), null_handle);
}

TEST(CLinear, EveryFamilyNameReadsTheSameMessage) {
    using Accessor = std::size_t (*)(char*, std::size_t);
    // Every name has to return the same text although only the linear family failed: the message
    // belongs to the thread, not to a family or a handle.
    const std::vector<std::pair<const char*, Accessor>> accessors = {
        {"last_error", tavrel_last_error},
        {"linear", tavrel_linear_last_error},
        {"newton", tavrel_newton_last_error},
        {"lagrange", tavrel_lagrange_last_error},
        {"hermite", tavrel_hermite_last_error},
        {"chebyshev", tavrel_chebyshev_last_error},
        {"quadratic", tavrel_quadratic_last_error},
        {"cubic_spline", tavrel_cubic_spline_last_error},
        {"least_squares", tavrel_least_squares_last_error},
        {"rbf", tavrel_rbf_last_error},
    };
    Linear handle = make_linear();
    double value;
    // The handle was never fitted, so this call fails and leaves the not-fitted text for all the
    // accessors to read.
    ASSERT_EQ(tavrel_linear_eval(handle.get(), 1.0, &value), -1);
    for (const auto& [name, accessor] : accessors) {
        SCOPED_TRACE(name);
        char buffer[64] = {};
        EXPECT_EQ(accessor(nullptr, 0), not_fitted.size() + 1);
        EXPECT_EQ(accessor(buffer, sizeof buffer), not_fitted.size() + 1);
        EXPECT_EQ(std::string(buffer), not_fitted);
        // Four bytes hold three characters and the terminator, hence "Int"; the returned size is
        // still that of the whole text.
        EXPECT_EQ(accessor(buffer, 4), not_fitted.size() + 1);
        EXPECT_EQ(std::string(buffer), "Int");
    }
}

TEST(CLinear, FailedFitKeepsPreviousResults) {
    std::vector<double> x, y;
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    for (int i = 0; i < 20; ++i) {
        x.push_back(value(rng));
        y.push_back(value(rng));
    }
    Linear handle = make_fitted(x, y);
    // The data lie between -10 and 10, so -20 and 20 test the held ends, and NaN is a query whose
    // answer must stay the same as well.
    std::vector<double> queries = {-20, 20, nan};
    for (int i = 0; i < 50; ++i) queries.push_back(value(rng));
    const std::vector<double> before = eval_many(handle.get(), queries);

    // The five failing calls stop at different checks: repeated x, NaN in x, unequal lengths, no
    // points and a null pointer. None of them may touch the fitted data.
    const double duplicate[] = {1, 2, 1}, with_nan[] = {1, nan, 2}, z[] = {0, 0, 0};
    EXPECT_EQ(tavrel_linear_fit(handle.get(), duplicate, 3, z, 3), -1);
    EXPECT_EQ(tavrel_linear_fit(handle.get(), with_nan, 3, z, 3), -1);
    EXPECT_EQ(tavrel_linear_fit(handle.get(), z, 3, z, 2), -1);
    EXPECT_EQ(tavrel_linear_fit(handle.get(), z, 0, z, 0), -1);
    EXPECT_EQ(tavrel_linear_fit(handle.get(), nullptr, 3, z, 3), -1);

    // Bits are compared because a NaN is unequal to itself under ==, which would fail the
    // comparison even for unchanged answers.
    EXPECT_TRUE(same_bits(eval_many(handle.get(), queries), before));
    for (std::size_t i = 0; i < queries.size(); ++i) {
        double single = -1;
        ASSERT_EQ(tavrel_linear_eval(handle.get(), queries[i], &single), 0);
        EXPECT_TRUE(same_bits({single}, {before[i]})) << queries[i];
    }
}

// The polyline through (0, 0), (1, 2), (3, 3), (4, -1), constant outside:
// slopes and areas by hand, exact in binary.
TEST(CLinear, DerivativesAndIntegralsThroughTheHandle) {
    const Linear handle = make_fitted({3, 0, 4, 1}, {3, 0, -1, 2});  // sorted on fit
    const CalculusFamily<tavrel_linear> calculus = {tavrel_linear_derivative, tavrel_linear_derivative_many,
                                                    tavrel_linear_integral, tavrel_linear_integral_many};
    // At the corner x = 1 the slope is that of the right-hand piece, (3 - 2) / 2 = 0.5. From 0.5
    // to 6 the areas are 0.75, 5, 1 and -2, together 4.75; from 0.5 down to -1 the limits are
    // reversed, which gives -0.25. The tolerance is 0 because all these values are exact.
    expect_known_answers(calculus, handle.get(),
                         {{-1, 1, 0}, {0.5, 1, 2}, {1, 1, 0.5}, {3.5, 1, -4}, {4, 1, 0}, {0.5, 2, 0}},
                         {{0.5, -1, -0.25}, {0.5, 2, 3}, {0.5, 3.5, 6.75}, {0.5, 6, 4.75}}, 0.0);
    expect_batches_match_single_calls(calculus, handle.get(), {-1, 0.5, 1, 2, 3.5, 4, 6}, {0, 1, 2}, 0.5);
}

TEST(CLinearThreads, EachThreadKeepsItsOwnMessage) {
    // Static storage lets the lambdas in the table use these arrays without capturing them.
    static const double x[] = {0, 1, 2}, repeated[] = {0, 1, 0}, with_nan[] = {0, nan, 1}, y[] = {1, 2, 3};
    // Pairs a failing call with the text it must leave. Every fit in the table fails, so the
    // handles stay unfitted, which the last row needs for its own message.
    struct Failure {
        std::string message;
        std::function<void(tavrel_linear*, double*)> provoke;
    };
    const std::vector<Failure> failures = {
        {null_handle, [](tavrel_linear*, double* out) { tavrel_linear_eval(nullptr, 0, out); }},
        {"x_ptr and y_ptr must be non-null", [](tavrel_linear* h, double*) { tavrel_linear_fit(h, nullptr, 3, y, 3); }},
        {"x and y must have the same length", [](tavrel_linear* h, double*) { tavrel_linear_fit(h, x, 3, y, 2); }},
        {"x and y cannot be empty", [](tavrel_linear* h, double*) { tavrel_linear_fit(h, x, 0, y, 0); }},
        {"x values must be distinct", [](tavrel_linear* h, double*) { tavrel_linear_fit(h, repeated, 3, y, 3); }},
        {"x values must not be NaN", [](tavrel_linear* h, double*) { tavrel_linear_fit(h, with_nan, 3, y, 3); }},
        {"out_value must be non-null", [](tavrel_linear* h, double*) { tavrel_linear_eval(h, 0, nullptr); }},
        {"x_ptr and out_ptr must be non-null",
         [](tavrel_linear* h, double* out) { tavrel_linear_eval_many(h, nullptr, 3, out); }},
        {not_fitted, [](tavrel_linear* h, double* out) { tavrel_linear_eval_many(h, x, 3, out); }},
    };

    const std::size_t thread_count = failures.size();
    constexpr int rounds = 200;
    // The count must equal the number of threads, and each thread has to arrive twice in every
    // round. One that left its loop early would leave the others waiting forever.
    std::barrier sync(static_cast<std::ptrdiff_t>(thread_count));
    // Each thread writes only its own element, so no lock is needed, and the counts are read after
    // all threads are joined.
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Own handle: fit needs the handle to itself, even when it fails.
            tavrel_linear* handle = tavrel_linear_create();
            double local_out[3];
            for (int round = 0; round < rounds; ++round) {
                // The first wait lets all the failures start together. The second holds back the
                // reading until every thread has failed, so a message shared between threads would
                // by then be overwritten by another thread's text.
                sync.arrive_and_wait();
                failures[t].provoke(handle, local_out);
                sync.arrive_and_wait();
                // Asks for the size first, then copies into a string of that size. The size
                // includes the terminator, which pop_back removes before the comparison.
                const std::size_t needed = tavrel_last_error(nullptr, 0);
                std::string text(needed, '\0');
                tavrel_last_error(text.data(), needed);
                text.pop_back();
                if (text != failures[t].message) ++mismatches[t];
                // A success on one thread clears only that thread's message.
                if (round % 2 == 0) tavrel_linear_eval_many(handle, x, 0, local_out);
            }
            tavrel_linear_destroy(handle);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < thread_count; ++t) {
        EXPECT_EQ(mismatches[t], 0) << failures[t].message;
    }
}

TEST(CLinearThreads, ConcurrentEvalManyOnOneHandle) {
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::vector<double> x, y;
    for (int i = 0; i < 500; ++i) {
        x.push_back(value(rng));
        y.push_back(value(rng));
    }
    const Linear handle = make_fitted(x, y);
    std::vector<double> unsorted(4000);
    // The factor 1.1 takes some queries up to 110 in size, outside the data's range of 100, so the
    // held ends are evaluated as well.
    for (double& q : unsorted) q = value(rng) * 1.1;
    std::vector<double> sorted = unsorted;
    std::sort(sorted.begin(), sorted.end());
    // The reference answers are computed before any thread starts, and the threads only read them,
    // the queries and the handle.
    const std::vector<double> expected_unsorted = eval_many(handle.get(), unsorted);
    const std::vector<double> expected_sorted = eval_many(handle.get(), sorted);

    constexpr std::size_t thread_count = 8;
    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        // The index t is captured by value because the loop changes it while the threads run;
        // everything else outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            std::vector<double> out(unsorted.size());
            for (int round = 0; round < 20; ++round) {
                // In round 0 the even threads take the sorted queries and the odd ones the
                // unsorted, then they swap each round, so both kinds of batch run on the one
                // handle at the same time.
                const bool use_sorted = (round + t) % 2 == 0;
                const std::vector<double>& queries = use_sorted ? sorted : unsorted;
                if (tavrel_linear_eval_many(handle.get(), queries.data(), queries.size(), out.data()) != 0 ||
                    !same_bits(out, use_sorted ? expected_sorted : expected_unsorted)) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
