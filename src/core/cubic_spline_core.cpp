#include "cubic_spline_core.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "power_of_two.hpp"

namespace tavrel {

namespace {

const char* const too_few_points = "Cubic spline interpolation requires at least 2 data points";
const char* const not_increasing = "x values must be strictly increasing";

// The spline at t on segment s. A knot answers with its own y, exactly: the
// left knot of the segment with a, the last knot (which no segment starts)
// with last_value. Elsewhere the nested cubic in u = t - x_start. NaN fails
// both tests and propagates through the cubic.
// After a scaled fit (power_of_two.hpp) b, c and d belong to the scaled
// coordinate: u' = u * x_factor, and the value is a + cubic(u') *
// value_factor, the plain operations scaled exactly.
struct Scale {
    double x_factor;
    double value_factor;
};

template <bool scaled>
inline double value_on_segment(const SplineSegment& s, double last_knot, double last_value, Scale scale, double t) {
    if (t == s.x_start) return s.a;
    if (t == last_knot) return last_value;
    if constexpr (scaled) {
        const double u = (t - s.x_start) * scale.x_factor;
        return (((s.d * u + s.c) * u + s.b) * u) * scale.value_factor + s.a;
    } else {
        const double u = t - s.x_start;
        return ((s.d * u + s.c) * u + s.b) * u + s.a;
    }
}

// The fitted spline as the segment locator's visitor: every query is answered
// on the segment the locator gives it with the operations of eval_internal,
// so a batch equals the single calls bit for bit.
template <bool scaled>
struct BatchWriter {
    const SplineSegment* segments;
    double last_knot;
    double last_value;
    Scale scale;
    const double* xs;
    double* out;

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        const SplineSegment s = segments[k];
        std::size_t i = first;
#if defined(__SSE2__)
        // Two queries at a time: lane by lane the operations of
        // value_on_segment, its two knot tests as masks.
        const __m128d a = _mm_set1_pd(s.a), b = _mm_set1_pd(s.b), c = _mm_set1_pd(s.c), d = _mm_set1_pd(s.d);
        const __m128d start = _mm_set1_pd(s.x_start);
        const __m128d end = _mm_set1_pd(last_knot), end_value = _mm_set1_pd(last_value);
        const __m128d x_factor = _mm_set1_pd(scale.x_factor), value_factor = _mm_set1_pd(scale.value_factor);
        for (; i + 2 <= last; i += 2) {
            const __m128d t = _mm_loadu_pd(xs + i);
            __m128d v;
            if constexpr (scaled) {
                const __m128d u = _mm_mul_pd(_mm_sub_pd(t, start), x_factor);
                const __m128d cubic = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, u), c), u), b), u);
                v = _mm_add_pd(_mm_mul_pd(cubic, value_factor), a);
            } else {
                const __m128d u = _mm_sub_pd(t, start);
                v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, u), c), u), b), u), a);
            }
            v = select(_mm_cmpeq_pd(t, end), end_value, v);
            v = select(_mm_cmpeq_pd(t, start), a, v);
            _mm_storeu_pd(out + i, v);
        }
#endif
        for (; i < last; ++i) out[i] = value_on_segment<scaled>(s, last_knot, last_value, scale, xs[i]);
    }

#if defined(__SSE2__)
    static __m128d select(__m128d mask, __m128d if_true, __m128d if_false) {
        return _mm_or_pd(_mm_and_pd(mask, if_true), _mm_andnot_pd(mask, if_false));
    }
#endif

    void scattered(const std::size_t* located, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i < last; ++i) {
            out[i] = value_on_segment<scaled>(segments[located[i - first]], last_knot, last_value, scale, xs[i]);
        }
    }
};

// Fills the segments from the knot coefficients (c_i is half the second
// derivative at x_i) and the data: x, y, shape (n,); segments, shape (n - 1,).
// Works in x' = x * x_factor, y' = y * y_factor (powers of two, 1 for the
// plain coordinate), keeping a = y_i unscaled, and notes whether every
// segment kept its digits.
template <bool scaled>
class SegmentBuilder {
public:
    SegmentBuilder(const std::vector<double>& x, const std::vector<double>& y, const FitScale& scale,
                   SplineSegment* segments)
        : x_(x.data()), y_(y.data()), x_factor_(scale.x_factor()), y_factor_(scale.y_factor()),
          segments_(segments) {}

    double width(std::size_t i) const { return difference_in<scaled>(x_[i + 1], x_[i], x_factor_); }
    double chord_slope(std::size_t i, double h) const { return difference_in<scaled>(y_[i + 1], y_[i], y_factor_) / h; }

    // Segment i from c_i and c_{i+1}: the slope at x_i follows from the chord
    // slope and the curvature, d from the change of curvature. d, the quotient
    // that underflows first when the coordinate is far from the data's scale
    // (a chord slope below the range leaves it below too), and b and d, which
    // an overflowed c reaches, go to the watch.
    void build(std::size_t i, double c_left, double c_right, RangeWatch& watch) const {
        const double h = width(i);
        const double s = chord_slope(i, h);
        const SplineSegment segment{
            y_[i],
            s - ((c_left + c_left + c_right) * h) / 3.0,
            c_left,
            (c_right - c_left) / (h * 3.0),
            x_[i],
        };
        watch.watch_small(segment.d);
        watch.watch_large(segment.b + segment.d);
        segments_[i] = segment;
    }

    // The not-a-knot spline for n >= 4 in two passes over the data.
    //
    // Unknowns c_1 .. c_{n-2}, m = n - 2 rows; row k belongs to knot k + 1:
    //
    //   | D_0 U_0                 | |c_1    |   |R_0    |
    //   | L_1 D_1 U_1             | |c_2    |   |R_1    |
    //   |     ...  ...  ...       | | ...   | = | ...   |
    //   |              L_m-1 D_m-1| |c_{n-2}|   |R_{m-1}|
    //
    // Inner rows are the usual continuity of the first derivative; the first
    // and last rows have c_0 and c_{n-1} eliminated with d_0 = d_1 and
    // d_{n-3} = d_{n-2}. The Thomas sweep needs no pivoting: the matrix is
    // strictly diagonally dominant for increasing knots.
    //
    // Pass 1, forward: rows and sweep factors u_k, z_k, parked in the b and c
    // fields of segment k (that slot is rebuilt only after they are read).
    // Pass 2, backward: back substitution w_k = c_{k+1}, each segment built
    // as soon as both its knot coefficients are known.
    // The watch is a local of the caller's, kept in registers through the
    // loops (as a member it went to memory at every segment).
    void not_a_knot(std::size_t n, RangeWatch& watch) const {
        const std::size_t m = n - 2;
        const double h0 = width(0);
        const double h1 = width(1);
        const double s0 = chord_slope(0, h0);
        const double s1 = chord_slope(1, h1);
        const double d_first = ((h1 + h1) * h1 + (h0 * 3.0) * h1 + h0 * h0) / h1;
        const double u_first = (h1 * h1 - h0 * h0) / h1;
        const double r_first = (s1 - s0) * 3.0;
        double u = u_first / d_first;
        double z = r_first / d_first;
        segments_[0].b = u;
        segments_[0].c = z;

        double h_k = h1;  // h_k and s_k of the row at hand
        double s_k = s1;
        for (std::size_t k = 1; k + 1 < m; ++k) {
            const double h_next = width(k + 1);
            const double s_next = chord_slope(k + 1, h_next);
            const double lower = h_k;
            const double diagonal = 2.0 * (h_k + h_next);
            const double upper = h_next;
            const double rhs = (s_next - s_k) * 3.0;
            const double p = 1.0 / (diagonal - u * lower);
            u = upper * p;
            z = p * (rhs - z * lower);
            segments_[k].b = u;
            segments_[k].c = z;
            h_k = h_next;
            s_k = s_next;
        }

        // Last row, with A = h_{n-3} (now h_k) and B = h_{n-2}.
        const double a = h_k;
        const double b = width(n - 2);
        const double s_last = chord_slope(n - 2, b);
        const double lower = (a * a - b * b) / a;
        const double diagonal = ((a + a) * a + (a * 3.0) * b + b * b) / a;
        const double rhs = (s_last - s_k) * 3.0;
        const double p = 1.0 / (diagonal - u * lower);
        z = p * (rhs - z * lower);

        // Back substitution from w_{m-1} = z_{m-1} = c_{n-2}.
        const double c_n2 = z;
        const double c_n3 = segments_[m - 2].c - segments_[m - 2].b * c_n2;
        const double c_n1 = ((b + a) * c_n2 - b * c_n3) / a;
        build(n - 2, c_n2, c_n1, watch);
        build(n - 3, c_n3, c_n2, watch);
        double c_right = c_n3;  // c_{k+2} while row k is solved
        for (std::size_t k = m - 2; k-- > 0;) {
            const double c_k1 = segments_[k].c - segments_[k].b * c_right;
            build(k + 1, c_k1, c_right, watch);
            c_right = c_k1;
        }
        const double c_1 = c_right;
        const double c_2 = segments_[2].c;
        const double c_0 = ((h1 + h0) * c_1 - h0 * c_2) / h1;
        build(0, c_0, c_1, watch);
    }

private:
    const double* x_;
    const double* y_;
    double x_factor_;
    double y_factor_;
    SplineSegment* segments_;
};

// All segments in the given scale, and what the watch saw.
template <bool scaled>
RangeWatch build_segments_in(const std::vector<double>& x, const std::vector<double>& y, const FitScale& scale,
                       SplineSegment* segments) {
    const std::size_t n = x.size();
    const SegmentBuilder<scaled> builder(x, y, scale, segments);
    RangeWatch watch;
    if (n == 2) {
        builder.build(0, 0.0, 0.0, watch);  // the straight line
    } else if (n == 3) {
        // The parabola through the three points: one second derivative.
        const double h0 = builder.width(0);
        const double h1 = builder.width(1);
        const double curvature = (builder.chord_slope(1, h1) - builder.chord_slope(0, h0)) / (h0 + h1);
        builder.build(0, curvature, curvature, watch);
        builder.build(1, curvature, curvature, watch);
    } else {
        builder.not_a_knot(n, watch);
    }
    return watch;
}

RangeWatch build_segments(const std::vector<double>& x, const std::vector<double>& y, const FitScale& scale,
                          SplineSegment* segments) {
    if (scale.is_identity()) return build_segments_in<false>(x, y, scale, segments);
    return build_segments_in<true>(x, y, scale, segments);
}

}  // namespace

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return errors::x_y_mismatch(x.size(), y.size());
    const std::size_t n = x.size();
    if (n < 2) return Message{too_few_points};
    // With the order test, whether every gap is at least 2^-64 of the span:
    // then the gaps are narrow (GapRange::narrow), and no scale can refuse
    // the data. A flag, not a running minimum, to add no chain to the loop.
    const double narrow_threshold = (x[n - 1] - x[0]) * 0x1p-64;
    bool has_tiny_gap = false;
    for (std::size_t i = 1; i < n; ++i) {
        // Written so that NaN on either side fails too.
        if (!(x[i - 1] < x[i])) return Message{not_increasing};
        has_tiny_gap |= !(x[i] - x[i - 1] >= narrow_threshold);
    }

    // Past the checks only allocation can fail. A refit of about the same
    // size reuses the segment array in place: fresh memory from the kernel is
    // zeroed page by page first, which costs a large fit as much as the
    // arithmetic. Otherwise the new array is allocated before anything is
    // changed, so running out of memory leaves the core as it was.
    // Reuse is kept to data that no scale can refuse (narrow gaps), since a
    // refusal must leave the former fit.
    SegmentArray segments;
    if (!has_tiny_gap && segments_.capacity() >= n - 1 && segments_.capacity() / 2 <= n - 1) {
        segments = std::move(segments_);
        segments.resize(n - 1);
    } else {
        segments = SegmentArray(n - 1);
    }
    // First in the plain coordinate, which keeps its bits wherever it stays
    // in range; finite data that leaves it is fitted again with the gaps
    // centred on 1 and y below 2.
    FitScale scale;
    const RangeWatch watch = build_segments(x, y, scale, segments.data());
    if (!watch.kept()) {
        if (const std::optional<FitScale> rescue = piecewise_rescue_scale(watch, x, y, 3)) {
            scale = *rescue;
            if (build_segments(x, y, scale, segments.data()).overflowed()) return Message{out_of_scale_range};
        }
    }

    last_value_ = y[n - 1];
    scale_ = scale;
    x_values_ = std::move(x);
    segments_ = std::move(segments);
    locator_.rebuild(x_values_);
    fitted_ = true;
    return {};
}

double CubicSplineCore::eval_internal(double t) const noexcept {
    const std::size_t k = locator_.segment_of(x_values_, t);
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) return value_on_segment<false>(segments_[k], x_values_.back(), last_value_, scale, t);
    return value_on_segment<true>(segments_[k], x_values_.back(), last_value_, scale, t);
}

Result<double> CubicSplineCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return eval_internal(t);
}

Status CubicSplineCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) {
        BatchWriter<false> writer{segments_.data(), x_values_.back(), last_value_, scale, xs.data(), out.data()};
        locator_.visit(x_values_, xs, writer);
    } else {
        BatchWriter<true> writer{segments_.data(), x_values_.back(), last_value_, scale, xs.data(), out.data()};
        locator_.visit(x_values_, xs, writer);
    }
    return {};
}

CoreState CubicSplineCore::saved_state() const {
    if (!fitted_) return {};
    std::vector<double> y;
    y.reserve(x_values_.size());
    for (const SplineSegment& segment : segments_) y.push_back(segment.a);
    y.push_back(last_value_);
    return {true, {x_values_, std::move(y)}, {}};
}

Status CubicSplineCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 2, 0); !status.ok()) return status;
    if (!state.fitted) {
        *this = CubicSplineCore();
        return {};
    }
    return fit(std::move(state.arrays[0]), std::move(state.arrays[1]));
}

}  // namespace tavrel
