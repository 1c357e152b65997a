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

// After a scaled fit (power_of_two.hpp) b, c and d belong to the scaled
// coordinate: u' = u * x_factor, and a value is a + cubic(u') *
// value_factor, the plain operations scaled exactly.
struct Scale {
    double x_factor;
    double value_factor;
};

// u = t - x_start in the coordinate of b, c and d. A scaled fit of data
// near the largest doubles (x_factor < 1) can meet a finite query whose
// difference overflows: the terms are scaled first there, exactly as far
// from underflow as they are.
inline double scaled_offset(double t, double x_start, double x_factor) {
    const double difference = t - x_start;
    if (std::isinf(difference) && std::isfinite(t)) return t * x_factor - x_start * x_factor;
    return difference * x_factor;
}

template <bool scaled>
inline double offset_on(const SplineSegment& s, Scale scale, double t) {
    if constexpr (scaled) {
        return scaled_offset(t, s.x_start, scale.x_factor);
    } else {
        return t - s.x_start;
    }
}

// The cubic of segment s at offset u, knots not singled out.
template <bool scaled>
inline double cubic_at(const SplineSegment& s, Scale scale, double u) {
    if constexpr (scaled) {
        return (((s.d * u + s.c) * u + s.b) * u) * scale.value_factor + s.a;
    } else {
        return ((s.d * u + s.c) * u + s.b) * u + s.a;
    }
}

// The spline at t on segment s. A knot answers with its own y, exactly: the
// left knot of the segment with a, the last knot (which no segment starts)
// with last_value. Elsewhere the nested cubic in u = t - x_start. NaN fails
// both tests and propagates through the cubic.
template <bool scaled>
inline double value_on_segment(const SplineSegment& s, double last_knot, double last_value, Scale scale, double t) {
    if (t == s.x_start) return s.a;
    if (t == last_knot) return last_value;
    return cubic_at<scaled>(s, scale, offset_on<scaled>(s, scale, t));
}

#if defined(__SSE2__)
inline __m128d select(__m128d mask, __m128d if_true, __m128d if_false) {
    return _mm_or_pd(_mm_and_pd(mask, if_true), _mm_andnot_pd(mask, if_false));
}

// Whether both lanes are finite: v - v is 0 there and NaN elsewhere.
inline bool both_finite(__m128d v) {
    const __m128d zero_if_finite = _mm_sub_pd(v, v);
    return _mm_movemask_pd(_mm_cmpunord_pd(zero_if_finite, zero_if_finite)) == 0;
}
#endif

// The answers of one kind (values, a derivative, integrals) as the segment
// locator's visitor: every query is answered on the segment the locator
// gives it by piece.at, or two at a time by the piece's Lanes, which are
// lane by lane the operations of at; so a batch equals the single calls bit
// for bit.
template <class Piece>
struct PieceWriter {
    const SplineSegment* segments;
    Piece piece;
    const double* xs;
    double* out;

    void run(std::size_t k, std::size_t first, std::size_t last) const {
        const SplineSegment s = segments[k];
        std::size_t i = first;
#if defined(__SSE2__)
        if constexpr (requires { typename Piece::Lanes; }) {
            if (piece.has_lanes()) {
                const typename Piece::Lanes lanes(piece, s);
                for (; i + 2 <= last; i += 2) lanes.store(out + i, _mm_loadu_pd(xs + i));
            }
        }
#endif
        for (; i < last; ++i) out[i] = piece.at(s, xs[i]);
    }

    void scattered(const std::size_t* located, std::size_t first, std::size_t last) const {
        for (std::size_t i = first; i < last; ++i) out[i] = piece.at(segments[located[i - first]], xs[i]);
    }
};

template <bool scaled>
struct ValuePiece {
    double last_knot;
    double last_value;
    Scale scale;

    double at(const SplineSegment& s, double t) const {
        return value_on_segment<scaled>(s, last_knot, last_value, scale, t);
    }

#if defined(__SSE2__)
    bool has_lanes() const { return true; }

    // Lane by lane the operations of value_on_segment, its two knot tests
    // as masks.
    struct Lanes {
        __m128d a, b, c, d, start, end, end_value, x_factor, value_factor;

        Lanes(const ValuePiece& piece, const SplineSegment& s)
            : a(_mm_set1_pd(s.a)), b(_mm_set1_pd(s.b)), c(_mm_set1_pd(s.c)), d(_mm_set1_pd(s.d)),
              start(_mm_set1_pd(s.x_start)), end(_mm_set1_pd(piece.last_knot)),
              end_value(_mm_set1_pd(piece.last_value)), x_factor(_mm_set1_pd(piece.scale.x_factor)),
              value_factor(_mm_set1_pd(piece.scale.value_factor)) {}

        void store(double* out, __m128d t) const {
            __m128d v;
            if constexpr (scaled) {
                __m128d u = _mm_mul_pd(_mm_sub_pd(t, start), x_factor);
                if (!both_finite(u)) {
                    const double x_start = _mm_cvtsd_f64(start), factor = _mm_cvtsd_f64(x_factor);
                    u = _mm_setr_pd(scaled_offset(_mm_cvtsd_f64(t), x_start, factor),
                                    scaled_offset(_mm_cvtsd_f64(_mm_unpackhi_pd(t, t)), x_start, factor));
                }
                const __m128d cubic = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, u), c), u), b), u);
                v = _mm_add_pd(_mm_mul_pd(cubic, value_factor), a);
            } else {
                const __m128d u = _mm_sub_pd(t, start);
                v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, u), c), u), b), u), a);
            }
            v = select(_mm_cmpeq_pd(t, end), end_value, v);
            v = select(_mm_cmpeq_pd(t, start), a, v);
            _mm_storeu_pd(out, v);
        }
    };
#endif
};

// ---- derivatives -----------------------------------------------------------

// Derivative `order` (1 to 3) of b u + c u^2 + d u^3 at u, nested as the
// value is: b + (2c + 3d u) u, 2c + 6d u, 6d.
template <std::size_t order>
inline double derivative_polynomial(double b, double c, double d, double u) {
    if constexpr (order == 1) {
        return ((d * 3.0) * u + (c + c)) * u + b;
    } else if constexpr (order == 2) {
        return (d * 6.0) * u + (c + c);
    } else {
        return d * 6.0;
    }
}

// A product in which a zero coefficient gives 0 even against an infinite
// offset (a straight end far out), for the careful path only.
inline double term(double coefficient, double u) { return coefficient == 0.0 ? 0.0 : coefficient * u; }

// The derivative of order 1, 2 or 3 on a segment. After a scaled fit the
// polynomial's derivative in u' is the caller's times 2^(y_exponent - order *
// x_exponent) (scaled_coefficient, exact unless the result leaves the
// range); the lanes multiply by that power where it is a normal number,
// which gives the same bits.
template <bool scaled, std::size_t order>
struct DerivativePiece {
    Scale scale;
    FitScale fit_scale;
    double factor;  // the power above, when normal
    bool factor_is_normal;

    static DerivativePiece make(Scale scale, const FitScale& fit_scale) {
        const long long exponent = static_cast<long long>(fit_scale.y_exponent) -
                                   static_cast<long long>(order) * fit_scale.x_exponent;
        const bool normal = exponent >= -1022 && exponent <= 1023;
        return {scale, fit_scale, normal ? power_of_two(static_cast<int>(exponent)) : 1.0, normal};
    }

    double in_callers_scale(double p) const {
        if constexpr (scaled) {
            return scaled_coefficient(p, fit_scale, order);
        } else {
            return p;
        }
    }

    double at(const SplineSegment& s, double t) const {
        // The third derivative is constant: NaN must still give NaN.
        if constexpr (order == 3) {
            if (std::isnan(t)) return t;
        }
        const double u = offset_on<scaled>(s, scale, t);
        const double v = in_callers_scale(derivative_polynomial<order>(s.b, s.c, s.d, u));
        if (std::isfinite(v) || !std::isfinite(t)) return v;
        return careful(s, u);
    }

    // Where the operations above overflow on the way to what may be a
    // finite derivative (inside a segment 6d u = 2 (c_right - c_left) u / h
    // and 2c + 6d u reach 6 max|c|, past the range for curvatures near the
    // largest double): the same in coefficients scaled by 2^-4, scaled back
    // exactly. A coefficient that goes below the range there is negligible
    // beside the ones that overflowed.
    double careful(const SplineSegment& s, double u) const {
        constexpr int shrink = 4;
        const double b = s.b * 0x1p-4, c = s.c * 0x1p-4, d = s.d * 0x1p-4;
        double p;
        if constexpr (order == 1) {
            p = term(term(d * 3.0, u) + (c + c), u) + b;
        } else if constexpr (order == 2) {
            p = term(d * 6.0, u) + (c + c);
        } else {
            p = d * 6.0;
        }
        return scaled_coefficient(p, FitScale{fit_scale.x_exponent, fit_scale.y_exponent + shrink}, order);
    }

#if defined(__SSE2__)
    bool has_lanes() const { return order < 3 && (!scaled || factor_is_normal); }

    // Lane by lane the operations of at; a lane that is not finite sends
    // both to at, which decides what it needs.
    struct Lanes {
        DerivativePiece piece;
        SplineSegment segment;
        __m128d b, c2, d_times, start, x_factor, factor;

        Lanes(const DerivativePiece& piece, const SplineSegment& s)
            : piece(piece), segment(s), b(_mm_set1_pd(s.b)), c2(_mm_set1_pd(s.c + s.c)),
              d_times(_mm_set1_pd(s.d * (order == 1 ? 3.0 : 6.0))), start(_mm_set1_pd(s.x_start)),
              x_factor(_mm_set1_pd(piece.scale.x_factor)), factor(_mm_set1_pd(piece.factor)) {}

        void store(double* out, __m128d t) const {
            __m128d u = _mm_sub_pd(t, start);
            if constexpr (scaled) u = _mm_mul_pd(u, x_factor);
            __m128d v;
            if constexpr (order == 1) {
                v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(d_times, u), c2), u), b);
            } else {
                v = _mm_add_pd(_mm_mul_pd(d_times, u), c2);
            }
            if constexpr (scaled) v = _mm_mul_pd(v, factor);
            if (both_finite(v)) {
                _mm_storeu_pd(out, v);
                return;
            }
            alignas(16) double ts[2];
            _mm_store_pd(ts, t);
            out[0] = piece.at(segment, ts[0]);
            out[1] = piece.at(segment, ts[1]);
        }
    };
#endif
};

// ---- integrals -------------------------------------------------------------

// The integral of segment s's cubic from its start over a width w of the
// caller's coordinate: w times the cubic's mean there, a + b w/2 + c w^2/3 +
// d w^3/4, nested as the value is (after a scaled fit the mean's cubic part
// in u' = w * x_factor, scaled back by value_factor).
template <bool scaled>
inline double integral_from_start(const SplineSegment& s, Scale scale, double w) {
    if constexpr (scaled) {
        const double u = w * scale.x_factor;
        return (((((s.d * 0.25) * u + s.c / 3.0) * u + s.b * 0.5) * u) * scale.value_factor + s.a) * w;
    } else {
        return ((((s.d * 0.25) * w + s.c / 3.0) * w + s.b * 0.5) * w + s.a) * w;
    }
}

// Segment s's cubic expanded about t instead of its left knot: value, slope,
// half curvature there (in the coordinate of s), d unchanged. Integrating
// from t then keeps the accuracy of a short interval far from the knot,
// which a difference of two integrals from the knot would lose. At the knot
// itself it gives s back.
template <bool scaled>
inline SplineSegment recentred(const SplineSegment& s, Scale scale, double t) {
    const double u = offset_on<scaled>(s, scale, t);
    const double d3 = s.d * 3.0;
    return {cubic_at<scaled>(s, scale, u), (d3 * u + (s.c + s.c)) * u + s.b, d3 * u + s.c, s.d, t};
}

// The cubic times 2^-exponent (exact unless a coefficient goes below the
// range): integrals of it are the spline's scaled alike.
inline SplineSegment shrunk(const SplineSegment& s, int exponent) {
    return {times_power_of_two(s.a, -exponent), times_power_of_two(s.b, -exponent),
            times_power_of_two(s.c, -exponent), times_power_of_two(s.d, -exponent), s.x_start};
}

// Integrals over low < high from whole segments and partial ones, shared by
// the single calls and the batches so that both take the same operations:
//   low and high on one segment k: the cubic about low over high - low;
//   otherwise (tail + middle) + head, tail from low to the knot after it
//   (the cubic about low), middle whole segments from the cumulative table,
//   head from the knot before high (the cubic from its knot).
// The table holds its sums times 2^-table_exponent (0 unless they overflow).
template <bool scaled>
struct Integrator {
    const SplineSegment* segments;
    const double* x;  // knots, shape (n,)
    const double* cumulative;
    Scale scale;
    int table_exponent;

    double between(const SplineSegment& s, double low, double high) const {
        return integral_from_start<scaled>(recentred<scaled>(s, scale, low), scale, high - low);
    }
    double tail(const SplineSegment& s, std::size_t k, double low) const { return between(s, low, x[k + 1]); }
    double head(const SplineSegment& s, double high) const {
        return integral_from_start<scaled>(s, scale, high - s.x_start);
    }
    // Whole segments from knot k_from to knot k_to.
    double middle(std::size_t k_from, std::size_t k_to) const {
        const double sum = cumulative[k_to] - cumulative[k_from];
        return table_exponent == 0 ? sum : times_power_of_two(sum, table_exponent);
    }

    double upward(double low, double high, std::size_t k_low, std::size_t k_high) const {
        if (k_low == k_high) return finished(between(segments[k_low], low, high), low, high, k_low, k_high);
        const double r = (tail(segments[k_low], k_low, low) + middle(k_low + 1, k_high)) + head(segments[k_high], high);
        return finished(r, low, high, k_low, k_high);
    }

    double finished(double r, double low, double high, std::size_t k_low, std::size_t k_high) const {
        return std::isfinite(r) ? r : careful(low, high, k_low, k_high);
    }

    // Where a sum overflows on the way to what may be a finite integral
    // (areas near the largest double that cancel): the same with the cubics
    // scaled by 2^-exponent, the result scaled back exactly. What goes below
    // the range there is negligible beside the parts that overflowed.
    double careful(double low, double high, std::size_t k_low, std::size_t k_high) const {
        const int exponent = table_exponent > 64 ? table_exponent : 64;
        double r;
        if (k_low == k_high) {
            r = between(shrunk(segments[k_low], exponent), low, high);
        } else {
            // Each entry scaled before the difference, which may overflow.
            const double whole = times_power_of_two(cumulative[k_high], table_exponent - exponent) -
                                 times_power_of_two(cumulative[k_low + 1], table_exponent - exponent);
            r = (tail(shrunk(segments[k_low], exponent), k_low, low) + whole) +
                head(shrunk(segments[k_high], exponent), high);
        }
        return times_power_of_two(r, exponent);
    }
};

// The cumulative table, shape (n,): entry k the integral from x[0] to x[k]
// times 2^-exponent, each segment's the integral from its knot over its
// width. The running sum is compensated (Knuth's two-sum keeps what each
// addition rounds off and adds it back), so an entry stays within a few
// ulps of the exact sum of the segments' integrals instead of drifting by
// one rounding per addition: long cumulative integrals keep the accuracy of
// short ones. Returns whether every entry is finite.
template <bool scaled>
bool fill_cumulative(const SplineSegment* segments, std::span<const double> x, Scale scale, int exponent,
                     double* table) {
    double sum = 0.0;
    double compensation = 0.0;
    table[0] = 0.0;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        const SplineSegment s = exponent == 0 ? segments[k] : shrunk(segments[k], exponent);
        const double area = integral_from_start<scaled>(s, scale, x[k + 1] - x[k]);
        const double next = sum + area;
        const double area_part = next - sum;
        compensation += (sum - (next - area_part)) + (area - area_part);
        sum = next;
        table[k + 1] = sum + compensation;
    }
    // A sum that overflowed stays infinite or NaN, and so does the last entry.
    return std::isfinite(table[x.size() - 1]);
}

// Fills the table in the first scale that keeps it finite: none, 2^-64
// (areas near the largest double), 2^-1100 (beyond any finite data's area).
// Returns the exponent.
int build_cumulative(const SplineSegment* segments, std::span<const double> x, const FitScale& fit_scale,
                     double* table) {
    const Scale scale{fit_scale.x_factor(), fit_scale.value_factor()};
    int exponent = 0;
    for (const int candidate : {0, 64, 1100}) {
        exponent = candidate;
        const bool finite = fit_scale.is_identity() ? fill_cumulative<false>(segments, x, scale, exponent, table)
                                                    : fill_cumulative<true>(segments, x, scale, exponent, table);
        if (finite) break;
    }
    return exponent;
}

// The integrals from a fixed a to each b of a batch, as the locator's
// visitor. The parts that depend on a alone (its segment, the cubic about
// a, the tail after it and the head before it) are computed once; each b
// then takes the operations of upward for (a, b) or (b, a), so its output
// has the bits of integral_single(a, b).
template <bool scaled>
struct IntegralWriter {
    Integrator<scaled> integrator;
    double a;
    std::size_t k_a;
    SplineSegment about_a;  // the cubic of segment k_a about a
    double tail_a;          // from a to x[k_a + 1]
    double head_a;          // from x[k_a] to a
    const double* bs;
    double* out;

    IntegralWriter(const Integrator<scaled>& integrator, std::size_t k_a, double a, const double* bs, double* out)
        : integrator(integrator), a(a), k_a(k_a),
          about_a(recentred<scaled>(integrator.segments[k_a], integrator.scale, a)),
          tail_a(integrator.tail(integrator.segments[k_a], k_a, a)),
          head_a(integrator.head(integrator.segments[k_a], a)), bs(bs), out(out) {}

    double at(std::size_t k, double b) const {
        const Integrator<scaled>& in = integrator;
        if (b == a) return 0.0;
        if (b > a) {
            const double r = k == k_a ? integral_from_start<scaled>(about_a, in.scale, b - a)
                                      : (tail_a + in.middle(k_a + 1, k)) + in.head(in.segments[k], b);
            return in.finished(r, a, b, k_a, k);
        }
        const double r = k == k_a ? in.between(in.segments[k], b, a)
                                  : (in.tail(in.segments[k], k, b) + in.middle(k + 1, k_a)) + head_a;
        return -in.finished(r, b, a, k, k_a);
    }

#if defined(__SSE2__)
    // Integrals beyond a's segment two at a time, each lane on its own
    // segment: lane by lane base + integral_from_start, with base = tail_a +
    // middle. The coefficients are a segment's, in the lanes of a
    // register: d / 4, c / 3, b / 2, a, x_start.
    struct HeadLanes {
        __m128d d4, c3, b2, a, start;

        static HeadLanes of(const SplineSegment& s0, const SplineSegment& s1) {
            const auto both = [](double v0, double v1) { return _mm_set_pd(v1, v0); };
            return {_mm_mul_pd(both(s0.d, s1.d), _mm_set1_pd(0.25)), _mm_div_pd(both(s0.c, s1.c), _mm_set1_pd(3.0)),
                    _mm_mul_pd(both(s0.b, s1.b), _mm_set1_pd(0.5)), both(s0.a, s1.a),
                    both(s0.x_start, s1.x_start)};
        }
    };

    // Stores the two integrals at out + i, or sends both lanes to at (on
    // segments k0 and k1) where one is not finite.
    void store_beyond(const HeadLanes& h, __m128d base, std::size_t i, std::size_t k0, std::size_t k1) const {
        const __m128d w = _mm_sub_pd(_mm_loadu_pd(bs + i), h.start);
        __m128d mean;
        if constexpr (scaled) {
            const __m128d u = _mm_mul_pd(w, _mm_set1_pd(integrator.scale.x_factor));
            const __m128d cubic = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(h.d4, u), h.c3), u), h.b2), u);
            mean = _mm_add_pd(_mm_mul_pd(cubic, _mm_set1_pd(integrator.scale.value_factor)), h.a);
        } else {
            mean = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(h.d4, w), h.c3), w), h.b2), w), h.a);
        }
        const __m128d r = _mm_add_pd(base, _mm_mul_pd(mean, w));
        if (both_finite(r)) {
            _mm_storeu_pd(out + i, r);
        } else {
            out[i] = at(k0, bs[i]);
            out[i + 1] = at(k1, bs[i + 1]);
        }
    }
#endif

    // A run beyond a's segment shares its coefficients and base.
    void run(std::size_t k, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#if defined(__SSE2__)
        if (k > k_a && i + 2 <= last) {
            const SplineSegment& s = integrator.segments[k];
            const HeadLanes h = HeadLanes::of(s, s);
            const __m128d base = _mm_set1_pd(tail_a + integrator.middle(k_a + 1, k));
            for (; i + 2 <= last; i += 2) store_beyond(h, base, i, k, k);
        }
#endif
        for (; i < last; ++i) out[i] = at(k, bs[i]);
    }

    // Pairs beyond a's segment take the lanes each on its own segment (the
    // blocks of a dense sorted batch that straddle knots come here), the
    // others at.
    void scattered(const std::size_t* located, std::size_t first, std::size_t last) const {
        std::size_t i = first;
#if defined(__SSE2__)
        if (integrator.table_exponent == 0) {
            const double* cumulative = integrator.cumulative;
            const __m128d tail = _mm_set1_pd(tail_a), after_a = _mm_set1_pd(cumulative[k_a + 1]);
            for (; i + 2 <= last; i += 2) {
                const std::size_t k0 = located[i - first], k1 = located[i + 1 - first];
                if (k0 > k_a && k1 > k_a) {
                    // tail_a + middle(k_a + 1, k) in each lane.
                    const __m128d base =
                        _mm_add_pd(tail, _mm_sub_pd(_mm_set_pd(cumulative[k1], cumulative[k0]), after_a));
                    store_beyond(HeadLanes::of(integrator.segments[k0], integrator.segments[k1]), base, i, k0, k1);
                } else {
                    out[i] = at(k0, bs[i]);
                    out[i + 1] = at(k1, bs[i + 1]);
                }
            }
        }
#endif
        for (; i < last; ++i) out[i] = at(located[i - first], bs[i]);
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
    // The cumulative table follows the segments, its buffer taken before
    // anything else is touched.
    const bool reuse = !has_tiny_gap && segments_.capacity() >= n - 1 && segments_.capacity() / 2 <= n - 1;
    IntegralTable cumulative;
    if (reuse && cumulative_.capacity() >= n) {
        cumulative = std::move(cumulative_);
        cumulative.resize(n);
    } else {
        cumulative = IntegralTable(n);
    }
    SegmentArray segments;
    if (reuse) {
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

    table_exponent_ = build_cumulative(segments.data(), x, scale, cumulative.data());
    cumulative_ = std::move(cumulative);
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
        PieceWriter<ValuePiece<false>> writer{segments_.data(), {x_values_.back(), last_value_, scale}, xs.data(),
                                              out.data()};
        locator_.visit(x_values_, xs, writer);
    } else {
        PieceWriter<ValuePiece<true>> writer{segments_.data(), {x_values_.back(), last_value_, scale}, xs.data(),
                                             out.data()};
        locator_.visit(x_values_, xs, writer);
    }
    return {};
}

namespace {

// Orders 1 to 3 on the segment the locator gives t.
template <bool scaled>
double derivative_at(const SegmentLocator& locator, std::span<const double> x, const SplineSegment* segments,
                     Scale scale, const FitScale& fit_scale, double t, std::size_t order) {
    const std::size_t k = locator.segment_of(x, t);
    switch (order) {
        case 1: return DerivativePiece<scaled, 1>::make(scale, fit_scale).at(segments[k], t);
        case 2: return DerivativePiece<scaled, 2>::make(scale, fit_scale).at(segments[k], t);
        default: return DerivativePiece<scaled, 3>::make(scale, fit_scale).at(segments[k], t);
    }
}

template <bool scaled, std::size_t order>
void fill_derivative_order(const SegmentLocator& locator, std::span<const double> x, const SplineSegment* segments,
                           Scale scale, const FitScale& fit_scale, std::span<const double> xs, std::span<double> out) {
    PieceWriter<DerivativePiece<scaled, order>> writer{segments, DerivativePiece<scaled, order>::make(scale, fit_scale),
                                                       xs.data(), out.data()};
    locator.visit(x, xs, writer);
}

template <bool scaled>
void fill_derivative_in(const SegmentLocator& locator, std::span<const double> x, const SplineSegment* segments,
                        Scale scale, const FitScale& fit_scale, std::span<const double> xs, std::size_t order,
                        std::span<double> out) {
    switch (order) {
        case 1: fill_derivative_order<scaled, 1>(locator, x, segments, scale, fit_scale, xs, out); break;
        case 2: fill_derivative_order<scaled, 2>(locator, x, segments, scale, fit_scale, xs, out); break;
        default: fill_derivative_order<scaled, 3>(locator, x, segments, scale, fit_scale, xs, out);
    }
}

// Beyond the third order every cubic's derivative is 0; NaN stays NaN as
// in the value.
double beyond_degree(double t) { return std::isnan(t) ? t : 0.0; }

}  // namespace

Result<double> CubicSplineCore::derivative_single(double t, std::size_t order) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (order == 0) return eval_internal(t);
    if (order > 3) return beyond_degree(t);
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) return derivative_at<false>(locator_, x_values_, segments_.data(), scale, scale_, t, order);
    return derivative_at<true>(locator_, x_values_, segments_.data(), scale, scale_, t, order);
}

Status CubicSplineCore::fill_derivative_many(std::span<const double> xs, std::size_t order,
                                             std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (auto status = check_fill_many(fitted_, errors::fit_xy_hint, xs.size(), out.size()); !status.ok()) {
        return status;
    }
    if (order > 3) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = beyond_degree(xs[i]);
        return {};
    }
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) {
        fill_derivative_in<false>(locator_, x_values_, segments_.data(), scale, scale_, xs, order, out);
    } else {
        fill_derivative_in<true>(locator_, x_values_, segments_.data(), scale, scale_, xs, order, out);
    }
    return {};
}

double CubicSplineCore::upward_integral(double low, double high) const {
    const std::size_t k_low = locator_.segment_of(x_values_, low);
    const std::size_t k_high = locator_.segment_of(x_values_, high);
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) {
        const Integrator<false> integrator{segments_.data(), x_values_.data(), cumulative_.data(), scale,
                                           table_exponent_};
        return integrator.upward(low, high, k_low, k_high);
    }
    const Integrator<true> integrator{segments_.data(), x_values_.data(), cumulative_.data(), scale, table_exponent_};
    return integrator.upward(low, high, k_low, k_high);
}

Result<double> CubicSplineCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_xy_hint);
    if (Status checked = check_integration_limits(a, b); !checked.ok()) return Message{checked.error()};
    return oriented_integral(a, b, [this](double low, double high) { return upward_integral(low, high); });
}

Status CubicSplineCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (Status checked = check_fill_integral_many(fitted_, errors::fit_xy_hint, a, bs, out.size()); !checked.ok()) {
        return checked;
    }
    const std::size_t k_a = locator_.segment_of(x_values_, a);
    const Scale scale{scale_.x_factor(), scale_.value_factor()};
    if (scale_.is_identity()) {
        const Integrator<false> integrator{segments_.data(), x_values_.data(), cumulative_.data(), scale,
                                           table_exponent_};
        IntegralWriter<false> writer(integrator, k_a, a, bs.data(), out.data());
        locator_.visit(x_values_, bs, writer);
    } else {
        const Integrator<true> integrator{segments_.data(), x_values_.data(), cumulative_.data(), scale,
                                          table_exponent_};
        IntegralWriter<true> writer(integrator, k_a, a, bs.data(), out.data());
        locator_.visit(x_values_, bs, writer);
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
