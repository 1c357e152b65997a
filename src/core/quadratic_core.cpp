#include "quadratic_core.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "cpu_features.hpp"
#include "grid.hpp"
#include "power_of_two.hpp"

namespace tavrel {

namespace {

constexpr const char* too_few_points = "Quadratic interpolation requires at least 3 data points";

// The parabola that answers the locator's interval k (x[k] <= t < x[k+1]):
// the triplet centred on the interval's left knot, segment k - 1, so that an
// interior knot is the centre of its own parabola. Interval 0 (and everything
// below x[0]) takes segment 0; the last interval, n - 2, takes segment n - 3,
// the last one, which also serves everything beyond x[n-1].
std::size_t segment_of_interval(std::size_t k) { return k == 0 ? 0 : k - 1; }

// Coefficients of the parabola through (x0, y0), (x1, y1), (x2, y2) in the
// local coordinate u = t - x1: p(u) = a + b u + c u^2.
//
// Kept about the centre knot rather than in the global x: with x near 1e9
// and spacings near 1, global coefficients cancel in the leading digits and
// the parabola misses its own points by far more than the data's precision.
// About x1, a query of the segment's own interval has 0 <= u < x2 - x1, and
// the centre comes back exactly as a = y1.
//
// c is the second divided difference and b the slope at x1 from it, the same
// parabola as Cramer's rule on the local Vandermonde system but without its
// cancellation on data with a large common offset in y.
//
// Computed in x' = x * x_factor, y' = y * y_factor (powers of two; 1 for the
// plain coordinate), with a = y1 unscaled. The curvature goes to the watch
// (a slope below the range leaves it below too), and b and c, which an
// overflowed slope reaches.
template <bool scaled>
void fit_segment(double x0, double x1, double x2, double y0, double y1, double y2, double x_factor,
                 double y_factor, double* abc, RangeWatch& watch) {
    const double left = difference_in<scaled>(x1, x0, x_factor);
    const double right = difference_in<scaled>(x2, x1, x_factor);
    const double width = difference_in<scaled>(x2, x0, x_factor);
    const double left_slope = difference_in<scaled>(y1, y0, y_factor) / left;
    const double right_slope = difference_in<scaled>(y2, y1, y_factor) / right;
    const double curvature = (right_slope - left_slope) / width;
    abc[0] = y1;
    abc[1] = left_slope + curvature * left;
    abc[2] = curvature;
    watch.watch_small(curvature);
    watch.watch_large(abc[1] + curvature);
}

// Every segment of x, y, shape (n,), in the given scale; coefficients, shape
// (3 (n - 2),).
RangeWatch fit_segments(std::span<const double> x, std::span<const double> y, const FitScale& scale,
                        std::span<double> coefficients) {
    const double x_factor = scale.x_factor();
    const double y_factor = scale.y_factor();
    RangeWatch watch;
    const auto fit_all = [&]<bool scaled>() {
        for (std::size_t s = 0; s + 2 < x.size(); ++s) {
            fit_segment<scaled>(x[s], x[s + 1], x[s + 2], y[s], y[s + 1], y[s + 2], x_factor, y_factor,
                                coefficients.data() + 3 * s, watch);
        }
    };
    if (scale.is_identity()) {
        fit_all.template operator()<false>();
    } else {
        fit_all.template operator()<true>();
    }
    return watch;
}

}  // namespace

namespace quadratic_detail {

// The fitted parabolas, read by every evaluation path so that a query gets
// the same operations, and the same bits, whichever path answers it.
template <bool scaled>
struct Parabolas {
    const double* x;             // shape (n,)
    const double* coefficients;  // shape (3 (n - 2),)
    std::size_t n;
    double first_y;
    double last_y;
    // After a scaled fit: u' = u * x_factor, and a + (c u' + b) u' * value_factor.
    double x_factor;
    double value_factor;
    FitScale scale;  // whose factors these are

    // Segment s at t: the knots' own y at the three knots that a query of s
    // can hit exactly (its centre, and x[0] or x[n-1] on the end segments),
    // else Horner in u = t - x[s + 1]: product, sum, product, sum. The
    // formula would give the centre's y anyway (but for the sign of a zero,
    // or NaN from an infinite slope); at the end knots it is only within
    // rounding.
    double value(std::size_t s, double t) const {
        const double* abc = coefficients + 3 * s;
        const double centre = x[s + 1];
        if (t == centre) return abc[0];
        if (t == x[0]) return first_y;
        if (t == x[n - 1]) return last_y;
        if constexpr (scaled) {
            const double u = (t - centre) * x_factor;
            return ((abc[2] * u + abc[1]) * u) * value_factor + abc[0];
        } else {
            const double u = t - centre;
            return (abc[2] * u + abc[1]) * u + abc[0];
        }
    }

    // The order-th derivative (order >= 1) of segment s at t: b + 2 c u,
    // then 2 c, then 0, each in the scaled coordinate and brought back by
    // the powers of two of its x-order.
    double derivative(std::size_t s, double t, std::size_t order) const {
        if (std::isnan(t)) return t;
        if (order > 2) return 0.0;
        const double* abc = coefficients + 3 * s;
        const double twice_c = abc[2] * 2.0;
        if (order == 2) return scaled ? scaled_coefficient(twice_c, scale, 2) : twice_c;
        if constexpr (scaled) {
            const double u = (t - x[s + 1]) * x_factor;
            return scaled_coefficient(twice_c * u + abc[1], scale, 1);
        } else {
            return twice_c * (t - x[s + 1]) + abc[1];
        }
    }

    // The integral of the parabola of interval k over [t0, t1], t0 <= t1,
    // times 2^scale_exponent: the width w times the mean height, which is
    // the value at the midpoint plus c w^2 / 12. The value is Horner's, as
    // evaluation computes it, and the correction has the sign of c and is
    // small beside the terms that cancel in other forms (a + b m + c (u0^2 +
    // u0 u1 + u1^2) / 3 loses the leading digits when the interval lies a
    // width away from the centre).
    double integral(std::size_t k, double t0, double t1, int scale_exponent = 0) const {
        const std::size_t s = segment_of_interval(k);
        const double* abc = coefficients + 3 * s;
        const double centre = x[s + 1];
        if constexpr (scaled) {
            const double width = scaled_difference(t1, t0, x_factor);
            const double middle = ((t0 - centre) * x_factor + (t1 - centre) * x_factor) * 0.5;
            return scaled_integral(width * mean(abc, abc[0] * scale.y_factor(), middle, width), scale,
                                   scale_exponent);
        } else {
            // Width and height take half the scaling each (1 outside the
            // table's rescue).
            const double factor = power_of_two(scale_exponent / 2);
            const double width = scaled_difference(t1, t0, factor);
            const double middle = ((t0 - centre) + (t1 - centre)) * 0.5;
            return width * (mean(abc, abc[0], middle, t1 - t0) * factor);
        }
    }

    // The whole interval k, for the cumulative table.
    double whole(std::size_t k, int scale_exponent) const { return integral(k, x[k], x[k + 1], scale_exponent); }

    // a is abc[0] in the coordinate of the midpoint offset u and the width.
    static double mean(const double* abc, double a, double u, double width) {
        // c w first: a zero c (collinear points) gives 0 for any width.
        return ((abc[2] * u + abc[1]) * u + a) + (abc[2] * width) * (width * twelfth);
    }
    static constexpr double twelfth = 1.0 / 12.0;  // a product, not a division, in the hot loop

    // base + integral(k, x[k], b) for ascending b on interval k: the hot loop
    // of a cumulative integral. In the plain coordinate four at a time, each
    // lane the operations of integral() with t0 = x[k] (its factor is 1).
    void tails(std::size_t k, double base, const double* bs, double* out, std::size_t first,
               std::size_t last) const {
        std::size_t i = first;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (!scaled && cpu_has_avx2()) i = tails_avx2(k, base, bs, out, i, last);
#endif
        for (; i < last; ++i) out[i] = base + integral(k, x[k], bs[i]);
    }

#ifdef TAVREL_HAVE_AVX2_PATH
    __attribute__((target("avx2"))) std::size_t tails_avx2(std::size_t k, double base, const double* bs,
                                                           double* out, std::size_t i, std::size_t last) const {
        const double* abc = coefficients + 3 * segment_of_interval(k);
        const double centre = x[segment_of_interval(k) + 1];
        const __m256d knot = _mm256_set1_pd(x[k]);
        const __m256d knot_offset = _mm256_set1_pd(x[k] - centre);
        const __m256d centre4 = _mm256_set1_pd(centre);
        const __m256d a = _mm256_set1_pd(abc[0]);
        const __m256d b = _mm256_set1_pd(abc[1]);
        const __m256d c = _mm256_set1_pd(abc[2]);
        const __m256d half = _mm256_set1_pd(0.5);
        const __m256d one_twelfth = _mm256_set1_pd(twelfth);
        const __m256d base4 = _mm256_set1_pd(base);
        const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
        for (; i + 4 <= last; i += 4) {
            const __m256d t = _mm256_loadu_pd(bs + i);
            const __m256d width = _mm256_sub_pd(t, knot);
            // An overflowed width takes scaled_difference's other branch: the
            // scalar loop answers from there.
            if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(width, magnitude), largest, _CMP_LE_OQ)) != 0xF) break;
            const __m256d u = _mm256_mul_pd(_mm256_add_pd(knot_offset, _mm256_sub_pd(t, centre4)), half);
            const __m256d value = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c, u), b), u), a);
            const __m256d correction = _mm256_mul_pd(_mm256_mul_pd(c, width), _mm256_mul_pd(width, one_twelfth));
            _mm256_storeu_pd(out + i, _mm256_add_pd(base4, _mm256_mul_pd(width, _mm256_add_pd(value, correction))));
        }
        return i;
    }
#endif
};

}  // namespace quadratic_detail

namespace {

using quadratic_detail::Parabolas;

// The parabolas as the segment locator's visitor: writes out[i] for the
// queries xs[i] it is handed, each as Parabolas::value would.
template <bool scaled>
struct BatchWriter {
    Parabolas<scaled> parabolas;
    const double* xs;
    double* out;

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        const std::size_t s = segment_of_interval(k);
        std::size_t i = first;
#if defined(__SSE2__)
        // Two queries at a time: the same operations, the knots as masks.
        const double* abc = parabolas.coefficients + 3 * s;
        const __m128d centre = _mm_set1_pd(parabolas.x[s + 1]);
        const __m128d a = _mm_set1_pd(abc[0]);
        const __m128d b = _mm_set1_pd(abc[1]);
        const __m128d c = _mm_set1_pd(abc[2]);
        const __m128d first_x = _mm_set1_pd(parabolas.x[0]);
        const __m128d last_x = _mm_set1_pd(parabolas.x[parabolas.n - 1]);
        const __m128d first_y = _mm_set1_pd(parabolas.first_y);
        const __m128d last_y = _mm_set1_pd(parabolas.last_y);
        const __m128d x_factor = _mm_set1_pd(parabolas.x_factor);
        const __m128d value_factor = _mm_set1_pd(parabolas.value_factor);
        for (; i + 2 <= last; i += 2) {
            const __m128d t = _mm_loadu_pd(xs + i);
            __m128d v;
            if constexpr (scaled) {
                const __m128d u = _mm_mul_pd(_mm_sub_pd(t, centre), x_factor);
                v = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c, u), b), u), value_factor), a);
            } else {
                const __m128d u = _mm_sub_pd(t, centre);
                v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c, u), b), u), a);
            }
            v = select(_mm_cmpeq_pd(t, last_x), last_y, v);
            v = select(_mm_cmpeq_pd(t, first_x), first_y, v);
            v = select(_mm_cmpeq_pd(t, centre), a, v);
            _mm_storeu_pd(out + i, v);
        }
#endif
        for (; i < last; ++i) out[i] = parabolas.value(s, xs[i]);
    }

    void scattered(const std::size_t* segments, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#ifdef TAVREL_HAVE_AVX2_PATH
        if (cpu_has_avx2()) i = scattered_avx2(segments, first, last);
#endif
        for (; i < last; ++i) out[i] = parabolas.value(segment_of_interval(segments[i - first]), xs[i]);
    }

#if defined(__SSE2__)
    static __m128d select(__m128d mask, __m128d if_true, __m128d if_false) {
        return _mm_or_pd(_mm_and_pd(mask, if_true), _mm_andnot_pd(mask, if_false));
    }
#endif

#ifdef TAVREL_HAVE_AVX2_PATH
    // Four queries at a time, lane by lane the operations of value() (no FMA:
    // AVX2 alone does not enable it). Returns the first query not answered.
    __attribute__((target("avx2"))) std::size_t scattered_avx2(const std::size_t* segments, std::size_t first,
                                                               std::size_t last) const {
        const __m256d first_x = _mm256_set1_pd(parabolas.x[0]);
        const __m256d last_x = _mm256_set1_pd(parabolas.x[parabolas.n - 1]);
        const __m256d first_y = _mm256_set1_pd(parabolas.first_y);
        const __m256d last_y = _mm256_set1_pd(parabolas.last_y);
        const __m256i zero = _mm256_setzero_si256();
        const __m256d x_factor = _mm256_set1_pd(parabolas.x_factor);
        const __m256d value_factor = _mm256_set1_pd(parabolas.value_factor);
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(segments + (i - first)));
            // segment_of_interval: k - 1 where k > 0 (a true comparison is -1).
            const __m256i s = _mm256_add_epi64(k, _mm256_cmpgt_epi64(k, zero));
            const __m256i offset = _mm256_add_epi64(_mm256_add_epi64(s, s), s);
            const __m256d centre = _mm256_i64gather_pd(parabolas.x + 1, s, 8);
            const __m256d a = _mm256_i64gather_pd(parabolas.coefficients, offset, 8);
            const __m256d b = _mm256_i64gather_pd(parabolas.coefficients + 1, offset, 8);
            const __m256d c = _mm256_i64gather_pd(parabolas.coefficients + 2, offset, 8);
            const __m256d t = _mm256_loadu_pd(xs + i);
            __m256d v;
            if constexpr (scaled) {
                const __m256d u = _mm256_mul_pd(_mm256_sub_pd(t, centre), x_factor);
                v = _mm256_add_pd(
                    _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c, u), b), u), value_factor), a);
            } else {
                const __m256d u = _mm256_sub_pd(t, centre);
                v = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c, u), b), u), a);
            }
            v = _mm256_blendv_pd(v, last_y, _mm256_cmp_pd(t, last_x, _CMP_EQ_OQ));
            v = _mm256_blendv_pd(v, first_y, _mm256_cmp_pd(t, first_x, _CMP_EQ_OQ));
            v = _mm256_blendv_pd(v, a, _mm256_cmp_pd(t, centre, _CMP_EQ_OQ));
            _mm256_storeu_pd(out + i, v);
        }
        return i;
    }
#endif
};

}  // namespace

Status QuadraticCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return errors::x_y_mismatch(x.size(), y.size());
    const std::size_t n = x.size();
    if (n < 3) return Message{too_few_points};
    // NaN has no place in an increasing sequence; the same text as the linear
    // core gives for it.
    if (contains_nan(x)) return errors::x_values_nan();
    for (std::size_t i = 1; i < n; ++i) {
        if (x[i - 1] >= x[i]) return Message{"x values must be strictly increasing"};
    }

    // First in the plain coordinate, which keeps its bits wherever the
    // divided differences stay in range or only lose what cannot matter;
    // finite data that loses more is fitted again with the gaps centred on 1
    // and y below 2.
    std::vector<double> coefficients(3 * (n - 2));
    FitScale scale;
    const RangeWatch watch = fit_segments(x, y, scale, coefficients);
    if (!watch.kept()) {
        if (const std::optional<FitScale> rescue = piecewise_rescue_scale(watch, x, y, 2)) {
            scale = *rescue;
            if (fit_segments(x, y, scale, coefficients).overflowed()) return Message{out_of_scale_range};
        }
    }

    x_values_ = std::move(x);
    coefficients_ = std::move(coefficients);
    first_y_ = y.front();
    last_y_ = y.back();
    scale_ = scale;
    locator_.rebuild(x_values_);
    const auto build = [this]<bool scaled>() {
        const Parabolas<scaled> pieces = parabolas<scaled>();
        integrals_.rebuild(x_values_.size(), [&pieces](std::size_t k, int e) { return pieces.whole(k, e); });
    };
    if (scale_.is_identity()) {
        build.template operator()<false>();
    } else {
        build.template operator()<true>();
    }
    fitted_ = true;
    return {};
}

template <bool scaled>
quadratic_detail::Parabolas<scaled> QuadraticCore::parabolas() const noexcept {
    return {x_values_.data(), coefficients_.data(), x_values_.size(), first_y_, last_y_, scale_.x_factor(),
            scale_.value_factor(), scale_};
}

Result<double> QuadraticCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    const std::size_t s = segment_of_interval(locator_.segment_of(x_values_, t));
    if (scale_.is_identity()) return parabolas<false>().value(s, t);
    return parabolas<true>().value(s, t);
}

Status QuadraticCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (scale_.is_identity()) {
        BatchWriter<false> writer{parabolas<false>(), xs.data(), out.data()};
        locator_.visit(x_values_, xs, writer);
    } else {
        BatchWriter<true> writer{parabolas<true>(), xs.data(), out.data()};
        locator_.visit(x_values_, xs, writer);
    }
    return {};
}

Result<double> QuadraticCore::derivative_single(double t, std::size_t order) const {
    if (order == 0) return evaluate_single(t);
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    const std::size_t s = segment_of_interval(locator_.segment_of(x_values_, t));
    if (scale_.is_identity()) return parabolas<false>().derivative(s, t, order);
    return parabolas<true>().derivative(s, t, order);
}

Status QuadraticCore::fill_derivative_many(std::span<const double> xs, std::size_t order,
                                           std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    const auto fill_with = [&]<bool scaled>() {
        const Parabolas<scaled> pieces = parabolas<scaled>();
        const auto answer = [&pieces, order](std::size_t k, double t) {
            return pieces.derivative(segment_of_interval(k), t, order);
        };
        SegmentWriter<decltype(answer)> writer{answer, xs.data(), out.data()};
        locator_.visit(x_values_, xs, writer);
    };
    if (scale_.is_identity()) {
        fill_with.template operator()<false>();
    } else {
        fill_with.template operator()<true>();
    }
    return {};
}

Result<double> QuadraticCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{status.error()};
    if (scale_.is_identity()) return piecewise_integral(parabolas<false>(), integrals_, locator_, x_values_, a, b);
    return piecewise_integral(parabolas<true>(), integrals_, locator_, x_values_, a, b);
}

Status QuadraticCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    if (scale_.is_identity()) {
        return fill_piecewise_integral(parabolas<false>(), integrals_, locator_, x_values_, a, bs, out);
    }
    return fill_piecewise_integral(parabolas<true>(), integrals_, locator_, x_values_, a, bs, out);
}

CoreState QuadraticCore::saved_state() const {
    if (!fitted_) return {};
    const std::size_t n = x_values_.size();
    std::vector<double> y(n);
    y.front() = first_y_;
    for (std::size_t s = 0; s + 2 < n; ++s) y[s + 1] = coefficients_[3 * s];
    y.back() = last_y_;
    return {true, {x_values_, std::move(y)}, {}};
}

Status QuadraticCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = QuadraticCore();
        return {};
    }
    return fit(std::move(state.arrays[0]), std::move(state.arrays[1]));
}

}  // namespace tavrel
