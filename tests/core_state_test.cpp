// saved_state and restore of every core: a restored core answers with the
// bits of the one that saved, whatever edits led there, and a state that no
// core could have saved is refused with the core left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/chebyshev_core.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/hermite_core.hpp"
#include "core/interpolation_core.hpp"
#include "core/lagrange_core.hpp"
#include "core/least_squares_core.hpp"
#include "core/linear_core.hpp"
#include "core/newton_core.hpp"
#include "core/quadratic_core.hpp"
#include "core/rbf_core.hpp"
#include "test_support.hpp"

namespace tavrel {
namespace {

using core_test::nan;
using core_test::same_values;

// Unsorted but distinct, for the cores whose fit accepts points in any order. The same `y` is
// paired by index with `x`, `sorted_x` and `uniform_x`, so the three sets describe different
// curves.
const std::vector<double> x = {0.5, -1.0, 2.25, 1.0, 3.0, 0.0};
const std::vector<double> sorted_x = {-1.0, 0.0, 0.5, 1.0, 2.25, 3.0};
const std::vector<double> y = {1.5, -0.25, 2.0, 0.75, -1.0, 0.5};
const std::vector<double> uniform_x = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5};
// Runs from below the smallest node (-2.0) to above the largest (4.5), with nodes, points between
// them and a NaN. `answers` records a refusal as text, so points a core rejects are compared too.
const std::vector<double> queries = {-2.0, -1.0, -0.3, 0.0, 0.4, 0.5, 0.9, 1.0, 2.0, 2.25, 2.9, 3.0, 4.5, nan};
// Kept within [-1, 1], the interval of the Chebyshev cores here. A single point outside would make
// the whole batch fail and hide its values behind one error text.
const std::vector<double> unit_queries = {-1.0, -0.5, 0.0, 0.25, 0.9, 1.0, nan};

// Each query alone and all of them in a batch, failures as their text.
template <class Core>
std::vector<std::string> answers(const Core& core, const std::vector<double>& xs) {
    // Holds two strings per query, the single calls first and then the batch: 14 queries give 28.
    // Values are written as their bit patterns, so a difference in the last digit or in the sign
    // of zero shows, which `std::to_string` on the double itself would round away.
    std::vector<std::string> seen;
    for (double t : xs) {
        const Result<double> value = core.evaluate_single(t);
        seen.push_back(value.ok() ? std::to_string(core_test::bits(value.value())) : value.error());
    }
    std::vector<double> out(xs.size());
    const Status status = core.fill_many(xs, out);
    // A failed batch contributes its error text once per element, so the length stays the same and
    // the contents of `out` are not compared.
    for (double v : out) seen.push_back(status.ok() ? std::to_string(core_test::bits(v)) : status.error());
    return seen;
}

void expect_same_state(const CoreState& a, const CoreState& b) {
    EXPECT_EQ(a.fitted, b.fitted);
    EXPECT_EQ(a.counts, b.counts);
    // Must stop here on a mismatch, since the loop below indexes both lists by the size of `a`.
    ASSERT_EQ(a.arrays.size(), b.arrays.size());
    for (std::size_t i = 0; i < a.arrays.size(); ++i) EXPECT_TRUE(same_values(a.arrays[i], b.arrays[i]));
}

// `fresh` (an unfitted core of the same parameters) restored from `original`.
template <class Core>
void expect_round_trip(const Core& original, Core fresh, const std::vector<double>& xs = queries) {
    // `fresh` may also arrive fitted, with an unfitted `original`; restoring then has to discard
    // the old fit.
    const Status status = fresh.restore(original.saved_state());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(answers(fresh, xs), answers(original, xs));
    // Saving again catches state the answers need not reveal, such as the Lagrange count of fitted
    // points.
    expect_same_state(fresh.saved_state(), original.saved_state());
}

// The state is refused and the core answers as before.
template <class Core>
void expect_refused(Core core, CoreState state, const std::string& reason,
                    const std::vector<double>& xs = queries) {
    // `core` is a copy, so one fitted core can serve several refusals in a row. Answers and state
    // are both taken before the attempt, to show that a refused restore changed neither.
    const auto before = answers(core, xs);
    const CoreState saved = core.saved_state();
    const Status status = core.restore(std::move(state));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), reason);
    EXPECT_EQ(answers(core, xs), before);
    expect_same_state(core.saved_state(), saved);
}

CoreState fitted_state(std::vector<std::vector<double>> arrays, std::vector<std::size_t> counts = {}) {
    return {true, std::move(arrays), std::move(counts)};
}

// The result is unwrapped without a check, so these helpers need parameters that `create` accepts.
// Returning by value moves the core out before the temporary result is destroyed.
RBFCore rbf(RBFKernel kernel, double epsilon) { return std::move(RBFCore::create(kernel, epsilon).value()); }
ChebyshevCore chebyshev(std::size_t n, bool clenshaw) {
    return std::move(ChebyshevCore::create(n, -1.0, 1.0, clenshaw).value());
}

TEST(CoreState, EveryCoreRestoresToTheBit) {
    LinearCore linear = core_test::fitted_core(LinearCore(), x, y);
    ASSERT_TRUE(linear.add_point(1.75, 4.0).ok());
    // Seven values, because `add_point` has just made the six points seven. The restored core must
    // reproduce both edits, not the original fit.
    ASSERT_TRUE(linear.update_y({1, 2, 3, 4, 5, 6, 7}).ok());
    expect_round_trip(linear, LinearCore());
    expect_round_trip(core_test::fitted_core(NewtonCore(), x, y), NewtonCore());
    expect_round_trip(core_test::fitted_core(QuadraticCore(), sorted_x, y), QuadraticCore());
    expect_round_trip(core_test::fitted_core(CubicSplineCore(), sorted_x, y), CubicSplineCore());
    // The second spline has equal gaps of 0.5, while `sorted_x` has gaps from 0.5 to 1.25.
    expect_round_trip(core_test::fitted_core(CubicSplineCore(), uniform_x, y), CubicSplineCore());
    expect_round_trip(core_test::fitted_core(HermiteCore(), x, y, y), HermiteCore());
    expect_round_trip(core_test::fitted_core(LeastSquaresCore(3), x, y), LeastSquaresCore(3));
    expect_round_trip(core_test::fitted_core(rbf(RBFKernel::gaussian, 1.5), uniform_x, y),
                      rbf(RBFKernel::gaussian, 1.5));
    expect_round_trip(core_test::fitted_core(rbf(RBFKernel::multiquadric, 0.5), x, y),
                      rbf(RBFKernel::multiquadric, 0.5));
    for (bool clenshaw : {true, false}) {
        expect_round_trip(core_test::fitted_core(chebyshev(6, clenshaw), y), chebyshev(6, clenshaw), unit_queries);
    }
}

TEST(CoreState, LagrangeReplaysItsHistory) {
    LagrangeCore edited = core_test::fitted_core(LagrangeCore(), std::vector<double>(x.begin(), x.begin() + 2),
                                                 std::vector<double>(y.begin(), y.begin() + 2));
    for (std::size_t i = 2; i < x.size(); ++i) ASSERT_TRUE(edited.add_point(x[i], y[i]).ok());
    ASSERT_TRUE(edited.update_y({6, 5, 4, 3, 2, 1}).ok());
    // Still 2 although six points are now held: the count records how many came from the fit, and
    // neither `add_point` nor `update_y` changes it.
    EXPECT_EQ(edited.saved_state().counts, std::vector<std::size_t>{2});
    expect_round_trip(edited, LagrangeCore());
    // The opposite direction: an empty state replaces an existing fit.
    expect_round_trip(LagrangeCore(), core_test::fitted_core(LagrangeCore(), x, y));
}

TEST(CoreState, UnfittedStateUnfits) {
    expect_round_trip(LinearCore(), core_test::fitted_core(LinearCore(), x, y));
    expect_round_trip(rbf(RBFKernel::linear, 1.0), core_test::fitted_core(rbf(RBFKernel::linear, 1.0), x, y));
    expect_round_trip(chebyshev(4, true), core_test::fitted_core(chebyshev(4, true), std::vector<double>{1, 2, 3, 4}),
                      unit_queries);
}

TEST(CoreState, ImpossibleStatesAreRefused) {
    const LinearCore linear = core_test::fitted_core(LinearCore(), x, y);
    // `LinearCore` fits unsorted x, as `x` itself shows, but a state to restore must already be in
    // order.
    expect_refused(linear, fitted_state({{0, 2, 1}, {1, 2, 3}}), "x values must be strictly increasing");
    // Every ordered comparison with NaN is false, so a check that only looked for a decrease would
    // let this through.
    expect_refused(linear, fitted_state({{0, nan}, {1, 2}}), "x values must be strictly increasing");
    expect_refused(linear, fitted_state({{0, 1}, {1, 2, 3}}), "the arrays differ in length");
    expect_refused(linear, fitted_state({{}, {}}), "a fitted state holds at least one point");
    expect_refused(linear, fitted_state({{0, 1}}), "expected 2 arrays and 0 counts, got 1 and 0");
    expect_refused(linear, CoreState{false, {{0.0}}, {}}, "an unfitted state holds no data");

    const LagrangeCore lagrange = core_test::fitted_core(LagrangeCore(), x, y);
    // With two points stored, 0 and 3 fall on either side of the possible counts.
    expect_refused(lagrange, fitted_state({{0, 1}, {1, 2}}, {0}), "the count of fitted points is out of range");
    expect_refused(lagrange, fitted_state({{0, 1}, {1, 2}}, {3}), "the count of fitted points is out of range");
    // The count is valid here, so the refusal concerns the third point, whose x repeats the first.
    expect_refused(lagrange, fitted_state({{0, 1, 0}, {1, 2, 3}}, {2}), "x_new 0 already exists");

    expect_refused(core_test::fitted_core(QuadraticCore(), sorted_x, y), fitted_state({{0, 1, 1}, {1, 2, 3}}),
                   "x values must be strictly increasing");
    expect_refused(core_test::fitted_core(CubicSplineCore(), sorted_x, y), fitted_state({{0}, {1}}),
                   "Cubic spline interpolation requires at least 2 data points");
    expect_refused(core_test::fitted_core(LeastSquaresCore(3), x, y), fitted_state({{0, 1, 2}, {1, 2, 3}}),
                   "Need at least 4 points for degree 3 polynomial");
    // The repeated 1 is not next to its twin, so comparing neighbours in the given order would
    // miss it.
    expect_refused(core_test::fitted_core(rbf(RBFKernel::gaussian, 1.0), x, y),
                   fitted_state({{1, 0, 1}, {1, 2, 3}}), "x values must be distinct");
    // Passes `unit_queries` because the default queries include -2.0, outside this core's
    // interval.
    expect_refused(core_test::fitted_core(chebyshev(4, true), std::vector<double>{1, 2, 3, 4}),
                   fitted_state({{1, 2, 3}}), "expected 4 coefficients (n_points), got 3", unit_queries);
}

}  // namespace
}  // namespace tavrel
