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

}  // namespace tavrel
