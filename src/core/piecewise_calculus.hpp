// Derivatives and integrals of a piecewise interpolant whose pieces are the
// segment locator's intervals (linear, quadratic).
//
// Integrals: whole intervals come from a
// cumulative table built at fit, the partial ones at the ends are integrated
// directly, so a batch over sorted upper limits costs O(n + m).
//
// Piece k answers the locator's interval k, x[k] <= t < x[k+1]; piece 0
// also answers everything below x[0] and piece n - 2 everything at or above
// x[n-1], whatever rule the core keeps there. For lo < hi on pieces pl <= ph:
//
//   pl == ph:  piece(pl, lo, hi)                              one direct integral
//   pl <  ph:  (piece(pl, lo, x[pl+1]) + between(pl, ph)) + piece(ph, x[ph], hi)
//
// where between(pl, ph) is the table's integral over x[pl+1] .. x[ph]. The
// result depends on (lo, hi) and the fit alone, so every batch path gives the
// single call's bits by doing the same operations in the same order.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "calculus.hpp"
#include "core_error.hpp"
#include "power_of_two.hpp"
#include "segment_locator.hpp"

namespace tavrel {

// sums[k] = integral from x[0] to x[k], shape (n,), in units of 2^exponent:
// 0 unless the plain sums leave the range (data near the largest doubles
// over wide intervals), when the widths are scaled down by 2^-exponent so
// that an integral between nearby knots still comes back finite.
class CumulativeTable {
public:
    // whole(k, e) = the integral of piece k over [x[k], x[k+1]] times 2^e
    // (e = 0 or -exponent), k < n - 1.
    // Compensated prefix sums: each entry is within about an ulp of the sum
    // of the whole-piece integrals, however many pieces precede it.
    template <class Whole>
    void rebuild(std::size_t n, Whole&& whole) {
        sums_.resize(n);
        exponent_ = 0;
        if (fill(whole, 0)) return;
        // Integrals below 2^-76 of their size: every sum stays finite, and
        // what underflows lies far below the rounding of sums beyond 2^1024
        // (a core scales its widths and its heights by 2^-550 each, so that
        // neither underflows where it matters).
        exponent_ = 1100;
        fill(whole, -exponent_);
    }

    // The integral over x[low + 1] .. x[high], low < high.
    double between(std::size_t low, std::size_t high) const noexcept {
        const double difference = sums_[high] - sums_[low + 1];
        return exponent_ == 0 ? difference : times_power_of_two(difference, exponent_);
    }

    void clear() noexcept {
        sums_.clear();
        exponent_ = 0;
    }

    // For kernels that difference the sums themselves, which they may only
    // while exponent() is 0.
    const double* sums() const noexcept { return sums_.data(); }
    int exponent() const noexcept { return exponent_; }

private:
    template <class Whole>
    bool fill(Whole& whole, int scale_exponent) {
        double sum = 0.0;
        double compensation = 0.0;  // Neumaier: what the running sum lost
        bool finite = true;
        sums_[0] = 0.0;
        for (std::size_t k = 0; k + 1 < sums_.size(); ++k) {
            const double term = whole(k, scale_exponent);
            const double next = sum + term;
            compensation += std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
            sum = next;
            sums_[k + 1] = sum + compensation;
            finite &= std::isfinite(sums_[k + 1]);
        }
        return finite;
    }

    std::vector<double> sums_;
    int exponent_ = 0;
};

// The pieces a core gives the functions below:
//   pieces.integral(k, t0, t1)   the integral of piece k over [t0, t1],
//                                t0 <= t1 within the piece's reach (0 for
//                                t0 = t1: a limit on a knot asks for it);
//   pieces.x                     the knots, shape (n,), n >= 2;
// and optionally
//   pieces.tails(k, base, bs, out, first, last)
//                                out[i] = base + integral(k, x[k], bs[i]) for
//                                the ascending bs[first..last) above x[k] on
//                                piece k: the hot loop of a cumulative
//                                integral, bit for bit the scalar;
//   pieces.scattered_tails(segments, head, sums, low, bs, out, first, last)
//                                out[i] = (head + (sums[k] - sums[low])) +
//                                integral(k, x[k], bs[i]), k = segments[i -
//                                first] >= low: the same where the queries
//                                are sparser than the knots.
template <class Pieces>
double upward_piecewise_integral(const Pieces& pieces, const CumulativeTable& table, std::size_t low_piece,
                                 double lo, std::size_t high_piece, double hi) {
    if (low_piece == high_piece) return pieces.integral(low_piece, lo, hi);
    const double head = pieces.integral(low_piece, lo, pieces.x[low_piece + 1]);
    return (head + table.between(low_piece, high_piece)) + pieces.integral(high_piece, pieces.x[high_piece], hi);
}

// The integral from a to b, both finite.
template <class Pieces>
double piecewise_integral(const Pieces& pieces, const CumulativeTable& table, const SegmentLocator& locator,
                          std::span<const double> x, double a, double b) {
    return oriented_integral(a, b, [&](double lo, double hi) {
        return upward_piecewise_integral(pieces, table, locator.segment_of(x, lo), lo, locator.segment_of(x, hi),
                                         hi);
    });
}

// The segment locator's visitor for fill_integral_many: the integral from a
// (on piece a_piece) to each bs[i], into out[i], each as piecewise_integral
// gives it. What depends on a alone, its partial pieces, is computed once.
template <class Pieces>
struct IntegralWriter {
    const Pieces& pieces;
    const CumulativeTable& table;
    const double* bs;
    double* out;
    double a;
    std::size_t a_piece;
    double a_head;  // piece(a_piece, a, x[a_piece + 1]), when a_piece < n - 2
    double a_tail;  // piece(a_piece, x[a_piece], a), when a_piece > 0

    IntegralWriter(const Pieces& pieces, const CumulativeTable& table, const SegmentLocator& locator,
                   std::span<const double> x, double a, std::span<const double> bs, std::span<double> out)
        : pieces(pieces), table(table), bs(bs.data()), out(out.data()), a(a), a_piece(locator.segment_of(x, a)) {
        const std::size_t last_piece = x.size() - 2;
        a_head = a_piece < last_piece ? pieces.integral(a_piece, a, x[a_piece + 1]) : 0.0;
        a_tail = a_piece > 0 ? pieces.integral(a_piece, x[a_piece], a) : 0.0;
    }

    // The integral from a to b on piece k: the operations of
    // piecewise_integral, with a's parts taken from the members.
    double value(std::size_t k, double b) const {
        if (b == a) return 0.0;
        if (k == a_piece) return b > a ? pieces.integral(k, a, b) : -pieces.integral(k, b, a);
        if (k > a_piece) return (a_head + table.between(a_piece, k)) + pieces.integral(k, pieces.x[k], b);
        const double head = pieces.integral(k, b, pieces.x[k + 1]);
        return -((head + table.between(k, a_piece)) + a_tail);
    }

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        if constexpr (requires { pieces.tails(k, 0.0, bs, out, first, last); }) {
            // Past a's piece every b of the run lies above a: one base for all.
            if (k > a_piece) {
                pieces.tails(k, a_head + table.between(a_piece, k), bs, out, first, last);
                return;
            }
        }
        for (std::size_t i = first; i < last; ++i) out[i] = value(k, bs[i]);
    }

    void scattered(const std::size_t* segments, std::size_t first, std::size_t last) const {
        if constexpr (requires { pieces.scattered_tails(segments, 0.0, table.sums(), a_piece, bs, out, first, last); }) {
            // All past a's piece, and the table unscaled: then value() is
            // (a_head + (sums[k] - sums[a_piece + 1])) + the tail for each.
            bool past = table.exponent() == 0;
            for (std::size_t i = first; i < last; ++i) past &= segments[i - first] > a_piece;
            if (past) {
                pieces.scattered_tails(segments, a_head, table.sums(), a_piece + 1, bs, out, first, last);
                return;
            }
        }
        for (std::size_t i = first; i < last; ++i) out[i] = value(segments[i - first], bs[i]);
    }
};

// The segment locator's visitor for answers that need only the segment and
// the query (derivatives): out[i] = answer(k, xs[i]), as the single call
// computes it.
template <class Answer>
struct SegmentWriter {
    const Answer& answer;
    const double* xs;
    double* out;

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i < last; ++i) out[i] = answer(k, xs[i]);
    }
    void scattered(const std::size_t* segments, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i < last; ++i) out[i] = answer(segments[i - first], xs[i]);
    }
};

// fill_integral_many for the pieces: checks, then every b through the
// locator. x, shape (n,), n >= 2.
template <class Pieces>
Status fill_piecewise_integral(const Pieces& pieces, const CumulativeTable& table, const SegmentLocator& locator,
                               std::span<const double> x, double a, std::span<const double> bs,
                               std::span<double> out) {
    IntegralWriter<Pieces> writer(pieces, table, locator, x, a, bs, out);
    locator.visit(x, bs, writer);
    return {};
}

}  // namespace tavrel
