// Evaluation of a polynomial in Newton form, shared by the cores that keep
// one (Newton divided differences; Hermite over its doubled nodes):
//
//     p(t) = c[0] + (t - z[0]) (c[1] + (t - z[1]) (c[2] + ... (c[n-2] + (t - z[n-2]) c[n-1])))
//
// evaluated from the inside out, one step p <- p * (t - z[j]) + c[j] for
// j = n - 2 down to 0, in exactly that order (difference, product, sum) and
// without fused multiply-adds, so that every caller gets the same bits.
#pragma once

#include <cstddef>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "core_error.hpp"
#include "power_of_two.hpp"

namespace tavrel {

// nodes, shape (n,); coefficients, shape (n,), n >= 1. The last node is never
// used: it only keeps the two arrays the same length.
double newton_form_value(std::span<const double> nodes, std::span<const double> coefficients, double t);

// The same formula for every query: out[i] = newton_form_value(nodes,
// coefficients, xs[i]) bit for bit (a NaN's payload aside). Several queries
// are evaluated side by side, each in its own accumulator or vector lane, so
// the multiply-add chain of one query no longer sets the pace. xs, shape (m,);
// out, shape (m,); xs and out may be the same buffer. Allocates nothing.
void newton_form_fill(std::span<const double> nodes, std::span<const double> coefficients,
                      std::span<const double> xs, std::span<double> out);

// The paths of newton_form_fill, for tests to compare bit for bit on any
// machine: the SSE2 baseline (which newton_form_fill takes without AVX2, and
// for the last few queries with it), and the portable scalar twin, one query
// at a time.
void newton_form_fill_baseline(std::span<const double> nodes, std::span<const double> coefficients,
                               std::span<const double> xs, std::span<double> out);
void newton_form_fill_scalar(std::span<const double> nodes, std::span<const double> coefficients,
                             std::span<const double> xs, std::span<double> out);

// A Newton form fitted in a scaled coordinate (power_of_two.hpp), for data
// whose plain divided differences leave the range: nodes z * x_factor and the
// coefficients of the scaled polynomial. A query is scaled on the way in and
// its value on the way out; the batch paths above do the rest unchanged.
struct ScaledNewtonForm {
    std::vector<double> nodes;         // shape (n,)
    std::vector<double> coefficients;  // shape (n,)
    FitScale scale;

    // Empty while the fit needed no scaling.
    bool empty() const noexcept { return coefficients.empty(); }
    // The coefficients in the caller's coordinate, rounded where they leave
    // the range there; out, shape (n,).
    void unscaled_coefficients(std::span<double> out) const noexcept;
};

// Whether a plain table kept its digits, from the smallest |quotient| it
// wrote and its diagonal: no quotient below the normal range (a zero is
// suspect too: it may have underflowed) and none overflowed, which would
// have reached the last coefficient.
inline bool kept_its_digits(bool quotients_in_range, std::span<const double> coefficients) noexcept {
    return quotients_in_range && std::isfinite(coefficients.back());
}

// What a Newton-form fit does when its plain table left the range (Newton
// and Hermite share it). x, shape (n,), the distinct nodes; values, every y
// (and derivative) the table reads; coefficients, shape (m,), the plain
// table's diagonal, replaced by the scaled fit's rounded back. table(form)
// computes the diagonal in form.scale into form.nodes and form.coefficients.
// Returns the form to evaluate: empty to keep the plain coefficients, for
// data that is not finite (IEEE arithmetic decides) or whose scaled table
// overflows where the plain one only lost coefficients below the range.
// Fails on a repeated x and where no scale serves.
Result<ScaledNewtonForm> rescue_in_scale(std::span<const double> x, std::span<const double> values,
                                         std::span<double> coefficients,
                                         const std::function<void(ScaledNewtonForm&)>& table);

double newton_form_value(const ScaledNewtonForm& form, double t);
// xs, shape (m,); out, shape (m,); may be the same buffer. Allocates nothing.
void newton_form_fill(const ScaledNewtonForm& form, std::span<const double> xs, std::span<double> out);

// ---- Derivatives and integrals ---------------------------------------------
//
// The Taylor coefficients of the form at t, d[i] = p^(i)(t) / i!, follow
// from those of the inner forms p_j(t) = c[j] + (t - z[j]) p_(j+1)(t) by the
// Leibniz rule (the generalised nested multiplication of Krogh's scheme):
//
//     d[i] <- d[i] (t - z[j]) + d[i - 1],   d[0] <- d[0] (t - z[j]) + c[j],
//
// for j = n - 2 down to 0, i descending so that d[i - 1] is still p_(j+1)'s.
// The order-th derivative is order! d[order]: O(n order) per query, order + 1
// accumulators. Only entries that are not known to be zero and can still
// reach d[order] are updated: p_j has degree n - 1 - j, whose coefficient is
// c[n - 1] itself (set, not computed: 0 * inf would make it NaN), and the j
// steps left raise an index by at most j. Every path performs exactly these
// operations on each query, so batches give the single call's bits.

// d[order] of the form at t, for 1 <= order < n: the order-th derivative
// before its factor order!. nodes, coefficients: shape (n,).
double newton_form_taylor_coefficient(std::span<const double> nodes, std::span<const double> coefficients, double t,
                                      std::size_t order);
// The same for every query, out[i] bit for bit the single call. xs, shape
// (m,); out, shape (m,), may be xs. Allocates nothing below order 128.
void newton_form_taylor_fill(std::span<const double> nodes, std::span<const double> coefficients, std::size_t order,
                             std::span<const double> xs, std::span<double> out);
// Its SSE2 baseline and the scalar twin, for tests to compare bit for bit.
void newton_form_taylor_fill_baseline(std::span<const double> nodes, std::span<const double> coefficients,
                                      std::size_t order, std::span<const double> xs, std::span<double> out);
void newton_form_taylor_fill_scalar(std::span<const double> nodes, std::span<const double> coefficients,
                                    std::size_t order, std::span<const double> xs, std::span<double> out);

// A fitted form as a core keeps it: its plain nodes and coefficients, and
// the scaled form that replaces them when not empty.
struct NewtonFormView {
    std::span<const double> nodes;         // shape (n,)
    std::span<const double> coefficients;  // shape (n,)
    const ScaledNewtonForm& scaled;
};

// The order-th derivative (order >= 1) at t; 0 beyond the degree n - 1,
// without a loop over the order. A scaled form works in its coordinate and
// maps back with order! 2^(y_exponent - order x_exponent) in one rounding.
double newton_form_derivative(const NewtonFormView& form, double t, std::size_t order);
// xs, shape (m,); out, shape (m,), may be xs; bit for bit the single calls.
void newton_form_derivative_fill(const NewtonFormView& form, std::size_t order, std::span<const double> xs,
                                 std::span<double> out);

// The integral over [low, high], low < high, both finite: the
// Gauss-Legendre rule of ceil(n / 2) points on the interval, exact for the
// degree n - 1, so the result is the weighted mean of values evaluated as
// the value path evaluates them (positive weights: no cancellation beyond
// the integrand's own), times the length. A scaled form integrates in its
// coordinate and maps back by 2^(y_exponent + x_exponent), exactly.
double newton_form_integral(const NewtonFormView& form, double low, double high);
// out[i] = the integral from a to bs[i], oriented (calculus.hpp), each the
// single call's bits. bs, shape (m,); out, shape (m,), may be bs. Each rule
// is computed once for the process (up to 4096 points; beyond, per call).
void newton_form_integral_fill(const NewtonFormView& form, double a, std::span<const double> bs,
                               std::span<double> out);

}  // namespace tavrel
