// Every C family under concurrent use: eight threads evaluate one fitted
// handle at once and must see the single-threaded results bit for bit, while
// each also fails on purpose and must read back its own message. The same
// table checks eval_many with overlapping buffers. A family joins by adding
// one row to the table.
#include "c_test_support.hpp"

#include <algorithm>
#include <barrier>
#include <random>
#include <thread>

namespace {

using c_test::same_bits;

// What the test needs of a family, on an untyped handle.
struct CFamily {
    // Ends up in the assertion texts and, through the naming lambda at the bottom, as the suffix
    // of the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    const char* name;
    // The caller owns the handle and must give it back to destroy of the same row, since the void
    // pointer no longer tells one family from another.
    std::function<void*()> create_fitted;  // a handle fitted to the family's sample data
    std::function<void(void*)> destroy;
    std::function<std::int32_t(const void*, double, double*)> eval;
    std::function<std::int32_t(const void*, const double*, std::size_t, double*)> eval_many;
    // Failures a thread can provoke while others evaluate the shared handle:
    // each only reads the handle (or passes none), with its expected message.
    std::vector<std::pair<std::string, std::function<std::int32_t(const void*)>>> failures;
    // Bounds of the random queries. Where sample_x is fitted, -5 to 120 reaches past both ends of
    // the data (0 to 110.68), so queries outside the samples are covered too. The Chebyshev row
    // stays within 0 to 120 because that family refuses anything outside its interval.
    double query_low, query_high;
    // Whether eval gives eval_many's bits; where it does not (the Chebyshev
    // batch maps its queries another way), eval is held to its own
    // single-threaded results.
    bool eval_matches_eval_many = true;
};

// Strictly increasing but uneven x, as the fits get it by default. The count of 300 reappears in
// the message the rbf row expects for a short weights buffer, so the two must change together.
std::vector<double> sample_x() {
    std::vector<double> x;
    // The step is 0.38 while i % 7 grows and 0.31 where it wraps: i = 6 gives 2.28 and i = 7 gives
    // 2.59. No two values coincide.
    for (int i = 0; i < 300; ++i) x.push_back(i * 0.37 + 0.01 * (i % 7));
    return x;
}

// Gives one y for each x, in the same order, so the two lengths agree whatever x is passed.
std::vector<double> sample_y(const std::vector<double>& x) {
    std::vector<double> y;
    for (double v : x) y.push_back(v * v - 3 * v + 1);
    return y;
}

using Failure = std::pair<std::string, std::function<std::int32_t(const void*)>>;

// One family's typed functions behind the untyped row, and the failures
// every family provokes the same way.
template <typename T, void (*destroy)(T*), std::int32_t (*eval)(const T*, double, double*),
          std::int32_t (*eval_many)(const T*, const double*, std::size_t, double*)>
struct Typed {
    // Brings back the type that row took away. The cast is unchecked, so the handle must come from
    // this family's create function.
    static const T* of(const void* handle) { return static_cast<const T*>(handle); }

    // Turns the typed functions into the table's untyped ones. The lambdas for destroy, eval and
    // eval_many capture nothing, as their targets are template arguments; only create_fitted is
    // carried as a value.
    static CFamily row(const char* name, std::function<T*()> create_fitted, std::vector<Failure> failures,
                       double query_low, double query_high, bool eval_matches_eval_many = true) {
        // The values fill CFamily by position, so their order must follow the order of its
        // members. The two query bounds are both double, and swapping them would still compile.
        return {name,
                [create_fitted] { return static_cast<void*>(create_fitted()); },
                [](void* h) { destroy(static_cast<T*>(h)); },
                [](const void* h, double x, double* out) { return eval(of(h), x, out); },
                [](const void* h, const double* x, std::size_t n, double* out) { return eval_many(of(h), x, n, out); },
                std::move(failures),
                query_low,
                query_high,
                eval_matches_eval_many};
    }

    // Ignores the shared handle and passes null in its place. The output pointer is valid, which
    // leaves the handle as the only thing to refuse.
    static Failure null_handle(std::string message) {
        return {std::move(message), [](const void*) {
                    double v;
                    return eval(nullptr, 0.5, &v);
                }};
    }

    // The shared handle is fitted and 0.5 is a query it accepts, so the missing output is the only
    // reason to fail.
    static Failure null_output() {
        return {"out_value must be non-null", [](const void* h) { return eval(of(h), 0.5, nullptr); }};
    }

    // Asks for two results into a real buffer of two, with only the queries missing. The message
    // is a parameter because the Chebyshev family words it differently.
    static Failure null_input(std::string message = "x_ptr and out_ptr must be non-null") {
        return {std::move(message), [](const void* h) {
                    double out[2];
                    return eval_many(of(h), nullptr, 2, out);
                }};
    }

    // A call on a handle of the thread's own: fit and edits need it alone.
    static Failure on_own_handle(std::string message, std::function<T*()> create,
                                 std::function<std::int32_t(T*)> call) {
        // create and call are captured by copy because the closure is kept in the table long after
        // this function returns. It runs once a round in each thread it is given to, with a new
        // handle every time, so threads sharing this entry never share the handle being edited.
        return {std::move(message), [create, call](const void*) {
                    T* own = create();
                    // The status is kept while the handle is destroyed. The test reads the message
                    // only after that, so it also relies on destroy leaving the last error as call
                    // set it.
                    const std::int32_t status = call(own);
                    destroy(own);
                    return status;
                }};
    }
};

using Linear = Typed<tavrel_linear, tavrel_linear_destroy, tavrel_linear_eval, tavrel_linear_eval_many>;
using Newton = Typed<tavrel_newton, tavrel_newton_destroy, tavrel_newton_eval, tavrel_newton_eval_many>;
using Lagrange = Typed<tavrel_lagrange, tavrel_lagrange_destroy, tavrel_lagrange_eval, tavrel_lagrange_eval_many>;
using Hermite = Typed<tavrel_hermite, tavrel_hermite_destroy, tavrel_hermite_eval, tavrel_hermite_eval_many>;
using LeastSquares = Typed<tavrel_least_squares, tavrel_least_squares_destroy, tavrel_least_squares_eval,
                           tavrel_least_squares_eval_many>;
using Chebyshev =
    Typed<tavrel_chebyshev, tavrel_chebyshev_destroy, tavrel_chebyshev_eval, tavrel_chebyshev_eval_many>;
using CubicSpline = Typed<tavrel_cubic_spline, tavrel_cubic_spline_destroy, tavrel_cubic_spline_eval,
                          tavrel_cubic_spline_eval_many>;
using Quadratic =
    Typed<tavrel_quadratic, tavrel_quadratic_destroy, tavrel_quadratic_eval, tavrel_quadratic_eval_many>;
using RBF = Typed<tavrel_rbf, tavrel_rbf_destroy, tavrel_rbf_eval, tavrel_rbf_eval_many>;

// handle, fitted to (x, y); the sample data where none are given.
template <typename T>
T* fitted_xy(T* handle, std::int32_t (*fit)(T*, const double*, std::size_t, const double*, std::size_t),
             std::vector<double> x = sample_x()) {
    // y is derived from the x actually used, so a caller replacing the default x still gets
    // matching lengths. A failed fit is reported with EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    const auto y = sample_y(x);
    EXPECT_EQ(fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
    return handle;
}

// Built on the first call and kept for the whole run, so an index or a reference into it stays
// valid. No shared handle is made here: the rows hold only the functions, and each test calls
// create_fitted itself. The order of a row's failures decides which thread provokes which.
const std::vector<CFamily>& families() {
    static const std::vector<CFamily> rows = {
        Linear::row(
            "linear", [] { return fitted_xy(tavrel_linear_create(), tavrel_linear_fit); },
            {Linear::null_handle("linear handle is null"), Linear::null_output(), Linear::null_input(),
             Linear::on_own_handle("x and y must have the same length", tavrel_linear_create,
                                   [](tavrel_linear* own) {
                                       const double x[] = {0, 1, 2}, y[] = {0, 1};
                                       return tavrel_linear_fit(own, x, 3, y, 2);
                                   })},
            -5.0, 120.0),
        Newton::row(
            "newton",
            [] {
                // A polynomial that the samples of a smooth function keep
                // well behaved: 12 points on [0, 11].
                auto* handle = tavrel_newton_create();
                std::vector<double> x, y;
                for (int i = 0; i < 12; ++i) {
                    // The gaps repeat as 1.1, 1.1 and 0.8 (0, 1.1, 2.2, 3, ...), so the nodes are
                    // uneven and distinct.
                    x.push_back(i + 0.1 * (i % 3));
                    y.push_back(0.5 * x.back() - 0.02 * x.back() * x.back());
                }
                EXPECT_EQ(tavrel_newton_fit(handle, x.data(), x.size(), y.data(), y.size()), 0);
                return handle;
            },
            {Newton::null_handle("newton handle is null"), Newton::null_output(), Newton::null_input(),
             Newton::on_own_handle("x and y cannot be empty", tavrel_newton_create,
                                   [](tavrel_newton* own) {
                                       // The arrays exist and only the lengths are zero, so the
                                       // refusal is about empty data and not about a null pointer.
                                       const double x[] = {0}, y[] = {0};
                                       return tavrel_newton_fit(own, x, 0, y, 0);
                                   })},
            -1.0, 12.0),
        Lagrange::row(
            "lagrange",
            [] {
                // Chebyshev points on [0, 111]: 300 of them would make the
                // weights overflow, 40 keep the polynomial well conditioned.
                std::vector<double> x;
                // The points come out in descending order, from about 110.96 at i = 0 to about
                // 0.04 at i = 39, so this row also fits x that is not sorted upwards.
                for (int i = 0; i < 40; ++i) x.push_back(55.5 + 55.5 * std::cos(3.141592653589793 * (i + 0.5) / 40));
                return fitted_xy(tavrel_lagrange_create(), tavrel_lagrange_fit, x);
            },
            {Lagrange::null_handle("lagrange handle is null"), Lagrange::null_output(),
             {"y_ptr must be non-null",
              [](const void* h) {
                  // Refused before the core is touched, so the shared
                  // handle serves although update_y is an edit.
                  return tavrel_lagrange_update_y(static_cast<tavrel_lagrange*>(const_cast<void*>(h)), nullptr, 3);
              }},
             Lagrange::on_own_handle("x_new 1 already exists", tavrel_lagrange_create,
                                     [](tavrel_lagrange* own) {
                                         // The fit has to come first so that x = 1 is already a
                                         // node when add_point offers it again. Only the status of
                                         // add_point is returned, as that is the call meant to
                                         // fail.
                                         const double x[] = {0, 1}, y[] = {0, 1};
                                         tavrel_lagrange_fit(own, x, 2, y, 2);
                                         return tavrel_lagrange_add_point(own, 1.0, 5.0);
                                     })},
            -5.0, 120.0),
        Hermite::row(
            "hermite",
            [] {
                // A few well-spread points: the polynomial has degree 2n - 1.
                auto* handle = tavrel_hermite_create();
                const std::vector<double> x = {-1.0, -0.4, 0.1, 0.5, 1.0};
                std::vector<double> y, dy;
                for (double v : x) {
                    y.push_back(v * v - 3 * v + 1);
                    // Must stay the derivative of the y above: for v = 0.5, y is -0.25 and dy is
                    // -2. Changing one formula means changing the other.
                    dy.push_back(2 * v - 3);
                }
                EXPECT_EQ(tavrel_hermite_fit(handle, x.data(), x.size(), y.data(), y.size(), dy.data(), dy.size()),
                          0);
                return handle;
            },
            {Hermite::null_handle("hermite handle is null"), Hermite::null_output(), Hermite::null_input(),
             Hermite::on_own_handle("x, y, and dy must all have the same length", tavrel_hermite_create,
                                    [](tavrel_hermite* own) {
                                        // x and y agree at three values and only dy is one short,
                                        // so the failure hangs on the third length alone.
                                        const double x[] = {0, 1, 2}, y[] = {0, 1, 2}, dy[] = {0, 1};
                                        return tavrel_hermite_fit(own, x, 3, y, 3, dy, 2);
                                    })},
            -1.5, 1.5),
        LeastSquares::row(
            "least_squares", [] { return fitted_xy(tavrel_least_squares_create(3), tavrel_least_squares_fit); },
            {LeastSquares::null_handle("least squares handle is null"), LeastSquares::null_output(),
             LeastSquares::on_own_handle("pointer is null", [] { return tavrel_least_squares_create(1); },
                                         [](tavrel_least_squares* own) {
                                             const double y[] = {0, 1};
                                             return tavrel_least_squares_fit(own, nullptr, 2, y, 2);
                                         }),
             LeastSquares::on_own_handle("Singular matrix near pivot 1", [] { return tavrel_least_squares_create(1); },
                                         [](tavrel_least_squares* own) {
                                             // With every x equal to 2, a constant column 1, 1, 1
                                             // and a linear column 2, 2, 2 are multiples of each
                                             // other. No slope can be determined, and elimination
                                             // finds nothing left at pivot 1.
                                             const double x[] = {2, 2, 2}, y[] = {0, 1, 2};
                                             return tavrel_least_squares_fit(own, x, 3, y, 3);
                                         })},
            -5.0, 120.0),
        Chebyshev::row(
            "chebyshev",
            [] {
                // 64 nodes on the sample range, y from the sample curve.
                auto* handle = tavrel_chebyshev_create(64, 0.0, 120.0, true);
                std::vector<double> y;
                // This fit takes no x, only one value per node, so the count must equal the 64
                // given to create. j is the node's index and not its position: j = 10 gives about
                // 11.41.
                for (int j = 0; j < 64; ++j) y.push_back(std::sin(j * 0.3) * 10.0 + j);
                EXPECT_EQ(tavrel_chebyshev_fit(handle, y.data(), y.size()), 0);
                return handle;
            },
            {Chebyshev::null_handle("chebyshev handle is null"), Chebyshev::null_output(),
             {"x value 120.5000 is outside interpolation range [0.0000, 120.0000]",
              [](const void* h) {
                  // 120.5 lies just above the upper end of 120. The output is valid, so the range
                  // is what gets refused, and the call only reads the shared handle.
                  double v;
                  return tavrel_chebyshev_eval(Chebyshev::of(h), 120.5, &v);
              }},
             Chebyshev::null_input("pointer must not be null"),
             {"n_points must be positive",
              [](const void*) { return tavrel_chebyshev_create(0, 0.0, 1.0, true) == nullptr ? -1 : 0; }}},
            0.0, 120.0, false),
        CubicSpline::row(
            "cubic_spline", [] { return fitted_xy(tavrel_cubic_spline_create(), tavrel_cubic_spline_fit); },
            {CubicSpline::null_handle("cubic_spline handle is null"), CubicSpline::null_output(),
             CubicSpline::null_input(),
             CubicSpline::on_own_handle("Cubic spline interpolation requires at least 2 data points",
                                        tavrel_cubic_spline_create,
                                        [](tavrel_cubic_spline* own) {
                                            const double x[] = {0}, y[] = {0};
                                            return tavrel_cubic_spline_fit(own, x, 1, y, 1);
                                        })},
            -5.0, 120.0),
        Quadratic::row(
            "quadratic", [] { return fitted_xy(tavrel_quadratic_create(), tavrel_quadratic_fit); },
            {Quadratic::null_handle("quadratic handle is null"), Quadratic::null_output(), Quadratic::null_input(),
             Quadratic::on_own_handle("Quadratic interpolation requires at least 3 data points",
                                      tavrel_quadratic_create,
                                      [](tavrel_quadratic* own) {
                                          // Two points are one fewer than the family needs, the
                                          // closest count that still fails.
                                          const double x[] = {0, 1}, y[] = {0, 1};
                                          return tavrel_quadratic_fit(own, x, 2, y, 2);
                                      })},
            -5.0, 120.0),
        RBF::row(
            // Gaussian with eps = 3 on the (slightly uneven) sample x: a
            // well-conditioned system, evaluated by direct summation.
            "rbf", [] { return fitted_xy(tavrel_rbf_create(0, 3.0), tavrel_rbf_fit); },
            {RBF::null_handle("rbf handle is null"),
             {"Unknown kernel id", [](const void*) { return tavrel_rbf_create(5, 0.0) == nullptr ? -1 : 0; }},
             {"weights and output must have the same length (300 vs 3)",
              [](const void* h) {
                  // The handle has 300 weights, one for each sample, so a length of 3 is refused
                  // and the small buffer is never filled.
                  double w[3];
                  return tavrel_rbf_weights(RBF::of(h), w, 3);
              }},
             RBF::on_own_handle("x values must be distinct", [] { return tavrel_rbf_create(4, 1.0); },
                                [](tavrel_rbf* own) {
                                    // The repeated 1 is not next to its twin, so comparing
                                    // neighbours in the order given would not find it.
                                    const double x[] = {1, 0, 1}, y[] = {0, 1, 2};
                                    return tavrel_rbf_fit(own, x, 3, y, 3);
                                })},
            -5.0, 120.0),
    };
    return rows;
}

// The message belongs to the calling thread, so this must run in the thread whose call failed,
// before that thread makes another call that sets it.
std::string last_error() { return c_test::read_last_error(); }

// The parameter is an index into families(), not the row itself.
class CFamilyThreads : public testing::TestWithParam<std::size_t> {};

// The expected results are computed on this thread before any other starts. The workers then only
// count mismatches in slots of their own, and the assertions on those counts follow once all are
// joined.
TEST_P(CFamilyThreads, SharedHandleEvaluatesAlikeWhileEachThreadKeepsItsMessage) {
    const CFamily& family = families()[GetParam()];
    void* handle = family.create_fitted();
    ASSERT_NE(handle, nullptr);

    // The seed is fixed, so repeated runs of one build ask the same queries and a mismatch can be
    // reproduced.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> query(family.query_low, family.query_high);
    std::vector<double> random_queries(2000);
    for (double& q : random_queries) q = query(rng);
    // The same values in ascending order, so a batch that treats sorted queries differently is
    // held to its results both ways.
    std::vector<double> sorted_queries = random_queries;
    std::sort(sorted_queries.begin(), sorted_queries.end());

    auto evaluate_batch = [&](const std::vector<double>& queries) {
        std::vector<double> out(queries.size());
        EXPECT_EQ(family.eval_many(handle, queries.data(), queries.size(), out.data()), 0);
        return out;
    };
    const std::vector<double> expected_random = evaluate_batch(random_queries);
    const std::vector<double> expected_sorted = evaluate_batch(sorted_queries);
    // Entry i belongs to random_queries[i]. Starting from the batch results holds eval to the bits
    // of eval_many; the loop below replaces them with eval's own results for a family where the
    // two may differ.
    std::vector<double> expected_single = expected_random;
    if (!family.eval_matches_eval_many) {
        for (std::size_t i = 0; i < expected_single.size(); ++i) {
            EXPECT_EQ(family.eval(handle, random_queries[i], &expected_single[i]), 0);
        }
    }

    constexpr std::size_t thread_count = 8;
    constexpr int rounds = 50;
    // Every thread must arrive twice in each round. One that left its loop early would keep the
    // others waiting forever, which is why a mismatch is counted and the loop goes on.
    std::barrier sync(static_cast<std::ptrdiff_t>(thread_count));
    // Each thread writes only its own element and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> wrong_values(thread_count, 0), wrong_messages(thread_count, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        // t is copied because the loop changes it while threads are running. Everything else is
        // taken by reference and outlives the threads thanks to the joins below.
        threads.emplace_back([&, t] {
            // Threads wrap around the list: with four failures, threads 0 and 4 provoke the same
            // one. Eight threads reach every failure of a row only while it lists at most eight.
            const auto& [message, provoke] = family.failures[t % family.failures.size()];
            std::vector<double> out(random_queries.size());
            for (int round = 0; round < rounds; ++round) {
                sync.arrive_and_wait();
                // In round 0 the even threads take the sorted queries and the odd ones the random
                // queries, then they swap each round. Both kinds of batch therefore run on the
                // handle at the same time.
                const bool sorted = (round + t) % 2 == 0;
                const auto& queries = sorted ? sorted_queries : random_queries;
                if (family.eval_many(handle, queries.data(), queries.size(), out.data()) != 0 ||
                    !same_bits(out, sorted ? expected_sorted : expected_random)) {
                    ++wrong_values[t];
                }
                double single = 0;
                // All threads ask for the same point in a given round. The round number is the
                // index, so rounds must not exceed the number of queries.
                if (family.eval(handle, random_queries[round], &single) != 0 ||
                    std::bit_cast<std::uint64_t>(single) != std::bit_cast<std::uint64_t>(expected_single[round])) {
                    ++wrong_values[t];
                }
                // This is the thread's last library call before the read, as a later one could
                // replace the message.
                if (provoke(handle) != -1) ++wrong_messages[t];
                sync.arrive_and_wait();  // every thread has failed before any reads back
                // If the threads shared one message, only the last failure would be left by now,
                // and those that provoked a different one would see a mismatch.
                if (last_error() != message) ++wrong_messages[t];
            }
        });
    }
    // Must come before the counters are read and the handle is destroyed, since the workers use
    // both.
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
        // The reference results come from a buffer apart from the queries, so nothing can be
        // overwritten while it is still to be read.
        std::vector<double> expected(n);
        ASSERT_EQ(family.eval_many(handle, queries->data(), n, expected.data()), 0);
        // The output at the queries themselves, and shifted by 1 and 7 in
        // both directions within one larger buffer.
        for (std::ptrdiff_t shift : {0, 1, -1, 7, -7}) {
            // Eight spare places on each side leave room for the largest shift. With n = 300 the
            // input fills 8 to 307, and the output fills 15 to 314 for shift 7 or 1 to 300 for
            // shift -7, all within 316.
            std::vector<double> buffer(n + 16, -1.0);
            double* input = buffer.data() + 8;
            // The queries are copied in anew for each shift, because the call before wrote its
            // results over them.
            std::copy(queries->begin(), queries->end(), input);
            // With shift 1 the first result lands on the second query, which spoils a plain
            // forward loop. With shift -1 the last result lands on the query before it, which
            // spoils a backward one.
            double* output = input + shift;
            ASSERT_EQ(family.eval_many(handle, input, n, output), 0) << family.name << ", shift " << shift;
            EXPECT_TRUE(same_bits(std::vector<double>(output, output + n), expected))
                << family.name << ", shift " << shift;
        }
    }
    family.destroy(handle);
}

// The range follows the size of the table, so a new row is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EveryFamily, CFamilyThreads, testing::Range<std::size_t>(0, families().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(families()[info.param].name);
                         });

}  // namespace
