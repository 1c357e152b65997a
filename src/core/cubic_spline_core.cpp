#include "cubic_spline_core.hpp"

#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {

namespace {

const char* const too_few_points = "Cubic spline interpolation requires at least 2 data points";
const char* const not_increasing = "x values must be strictly increasing";

// The spline at t on segment s. A knot answers with its own y, exactly: the
// left knot of the segment with a, the last knot (which no segment starts)
// with last_value. Elsewhere the nested cubic in u = t - x_start. NaN fails
// both tests and propagates through the cubic.
inline double value_on_segment(const SplineSegment& s, double last_knot, double last_value, double t) {
    if (t == s.x_start) return s.a;
    if (t == last_knot) return last_value;
    const double u = t - s.x_start;
    return ((s.d * u + s.c) * u + s.b) * u + s.a;
}

// The fitted spline as the segment locator's visitor: every query is answered
// on the segment the locator gives it with the operations of eval_internal,
// so a batch equals the single calls bit for bit.
struct BatchWriter {
    const SplineSegment* segments;
    double last_knot;
    double last_value;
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
        for (; i + 2 <= last; i += 2) {
            const __m128d t = _mm_loadu_pd(xs + i);
            const __m128d u = _mm_sub_pd(t, start);
            __m128d v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, u), c), u), b), u), a);
            v = select(_mm_cmpeq_pd(t, end), end_value, v);
            v = select(_mm_cmpeq_pd(t, start), a, v);
            _mm_storeu_pd(out + i, v);
        }
#endif
        for (; i < last; ++i) out[i] = value_on_segment(s, last_knot, last_value, xs[i]);
    }

#if defined(__SSE2__)
    static __m128d select(__m128d mask, __m128d if_true, __m128d if_false) {
        return _mm_or_pd(_mm_and_pd(mask, if_true), _mm_andnot_pd(mask, if_false));
    }
#endif

    void scattered(const std::size_t* located, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i < last; ++i) {
            out[i] = value_on_segment(segments[located[i - first]], last_knot, last_value, xs[i]);
        }
    }
};

// Fills the segments from the knot coefficients (c_i is half the second
// derivative at x_i) and the data: x, y, shape (n,); segments, shape (n - 1,).
class SegmentBuilder {
public:
    SegmentBuilder(const std::vector<double>& x, const std::vector<double>& y, SplineSegment* segments)
        : x_(x.data()), y_(y.data()), segments_(segments) {}

    double width(std::size_t i) const { return x_[i + 1] - x_[i]; }
    double chord_slope(std::size_t i, double h) const { return (y_[i + 1] - y_[i]) / h; }

    // Segment i from c_i and c_{i+1}: the slope at x_i follows from the chord
    // slope and the curvature, d from the change of curvature.
    void build(std::size_t i, double c_left, double c_right) const {
        const double h = width(i);
        const double s = chord_slope(i, h);
        segments_[i] = SplineSegment{
            y_[i],
            s - ((c_left + c_left + c_right) * h) / 3.0,
            c_left,
            (c_right - c_left) / (h * 3.0),
            x_[i],
        };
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
    void not_a_knot(std::size_t n) const {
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
        build(n - 2, c_n2, c_n1);
        build(n - 3, c_n3, c_n2);
        double c_right = c_n3;  // c_{k+2} while row k is solved
        for (std::size_t k = m - 2; k-- > 0;) {
            const double c_k1 = segments_[k].c - segments_[k].b * c_right;
            build(k + 1, c_k1, c_right);
            c_right = c_k1;
        }
        const double c_1 = c_right;
        const double c_2 = segments_[2].c;
        const double c_0 = ((h1 + h0) * c_1 - h0 * c_2) / h1;
        build(0, c_0, c_1);
    }

private:
    const double* x_;
    const double* y_;
    SplineSegment* segments_;
};

}  // namespace

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) return errors::x_y_mismatch(x.size(), y.size());
    const std::size_t n = x.size();
    if (n < 2) return Message{too_few_points};
    for (std::size_t i = 1; i < n; ++i) {
        // Written so that NaN on either side fails too.
        if (!(x[i - 1] < x[i])) return Message{not_increasing};
    }

    // Past the checks only allocation can fail. A refit of about the same
    // size reuses the segment array in place: fresh memory from the kernel is
    // zeroed page by page first, which costs a large fit as much as the
    // arithmetic. Otherwise the new array is allocated before anything is
    // changed, so running out of memory leaves the core as it was.
    SegmentArray segments;
    if (segments_.capacity() >= n - 1 && segments_.capacity() / 2 <= n - 1) {
        segments = std::move(segments_);
        segments.resize(n - 1);
    } else {
        segments = SegmentArray(n - 1);
    }
    const SegmentBuilder builder(x, y, segments.data());
    if (n == 2) {
        builder.build(0, 0.0, 0.0);  // the straight line
    } else if (n == 3) {
        // The parabola through the three points: one second derivative.
        const double curvature = ((y[2] - y[1]) / (x[2] - x[1]) - (y[1] - y[0]) / (x[1] - x[0])) /
                                 ((x[1] - x[0]) + (x[2] - x[1]));
        builder.build(0, curvature, curvature);
        builder.build(1, curvature, curvature);
    } else {
        builder.not_a_knot(n);
    }

    last_value_ = y[n - 1];
    x_values_ = std::move(x);
    segments_ = std::move(segments);
    locator_.rebuild(x_values_);
    fitted_ = true;
    return {};
}

double CubicSplineCore::eval_internal(double t) const noexcept {
    const std::size_t k = locator_.segment_of(x_values_, t);
    return value_on_segment(segments_[k], x_values_.back(), last_value_, t);
}

Result<double> CubicSplineCore::evaluate_single(double t) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    return eval_internal(t);
}

Status CubicSplineCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    BatchWriter writer{segments_.data(), x_values_.back(), last_value_, xs.data(), out.data()};
    locator_.visit(x_values_, xs, writer);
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
