#include "chebyshev_core.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cpu_features.hpp"
#include "fixed_math.hpp"
#include "number_format.hpp"
#include "power_of_two.hpp"

namespace tavrel {

namespace {

constexpr double pi = 3.141592653589793;

// cos(((2j + 1) pi) / (2n)): node j of n on [-1, 1]. The nodes and the fit
// both take it from here, so they agree to the bit.
double unit_node(std::size_t j, std::size_t n) {
    return fixed::cos((static_cast<double>(2 * j + 1) * pi) / static_cast<double>(2 * n));
}

Message out_of_range(double x, double x_min, double x_max) {
    return Message{"x value " + format_fixed(x, 4) + " is outside interpolation range [" + format_fixed(x_min, 4) +
                   ", " + format_fixed(x_max, 4) + "]"};
}

// x on [x_min, x_max] mapped onto [-1, 1]. x - x_min first: near x_min it is
// exact, so intervals far from zero (timestamps) keep their digits, where
// x s + o with a precomputed offset would cancel. Single calls and batches
// both map here, so a batch gives each query the bits of its single call.
inline double to_unit_interval(double x, double x_min, double x_max) {
    return (2.0 * (x - x_min)) / (x_max - x_min) - 1.0;
}

// A NaN compares false both ways, so it is never refused: NaN in, NaN out.
bool outside(double x, double x_min, double x_max) { return x < x_min || x > x_max; }

// One step for every lane: b = (t + t) b1 + c_k - b2, then shift.
template <class Vec, int Vectors>
TAVREL_ALWAYS_INLINE void clenshaw_step(double ck, const Vec* twice_t, Vec* b1, Vec* b2) {
    for (int v = 0; v < Vectors; ++v) {
        const Vec b = twice_t[v] * b1[v] + ck - b2[v];
        b2[v] = b1[v];
        b1[v] = b;
    }
}

// The Clenshaw recurrence on Points points side by side, in vectors of Vec
// (two_doubles, four_doubles or eight_doubles); each lane takes exactly the
// scalar steps of chebyshev_clenshaw (no FMA: the build allows no
// contraction, and no kernel is compiled for an FMA target). The
// coefficient loop is unrolled by 8, so each coefficient is broadcast once
// per block. Inlined into a function compiled for Vec's target.
template <class Vec, int Points>
TAVREL_ALWAYS_INLINE void clenshaw_lanes(std::span<const double> c, const double* t, double* out) {
    constexpr int lanes = sizeof(Vec) / sizeof(double);
    constexpr int vectors = Points / lanes;
    static_assert(vectors * lanes == Points);
    Vec twice_t[vectors], b1[vectors], b2[vectors];
    for (int v = 0; v < vectors; ++v) {
        Vec tv;
        std::memcpy(&tv, t + lanes * v, sizeof tv);
        twice_t[v] = tv + tv;
        b1[v] = Vec{};
        b2[v] = Vec{};
    }
    // Coefficients c_{n-1} down to c_0, eight per round, then the rest.
    std::size_t k = c.size();
    for (; k >= 8; k -= 8) {
#pragma GCC unroll 8
        for (std::size_t u = 1; u <= 8; ++u) clenshaw_step<Vec, vectors>(c[k - u], twice_t, b1, b2);
    }
    for (; k > 0; --k) clenshaw_step<Vec, vectors>(c[k - 1], twice_t, b1, b2);
    // Each lane's t is read before its own output is written, so out may be t.
    for (int v = 0; v < vectors; ++v) {
        Vec tv;
        std::memcpy(&tv, t + lanes * v, sizeof tv);
        const Vec result = b1[v] - tv * b2[v];
        std::memcpy(out + lanes * v, &result, sizeof result);
    }
}

// Lanes points through the fastest block kernel this build has.
template <int Lanes>
void clenshaw_block(std::span<const double> c, const double* t, double* out) {
#if defined(__SSE2__)
    clenshaw_lanes<two_doubles, Lanes>(c, t, out);
#else
    for (int lane = 0; lane < Lanes; ++lane) out[lane] = chebyshev_clenshaw(c, t[lane]);
#endif
}

#ifdef TAVREL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) void clenshaw32_avx2_kernel(std::span<const double> c, const double* t,
                                                            double* out) {
    clenshaw_lanes<four_doubles, 32>(c, t, out);
}
#endif

#ifdef TAVREL_HAVE_AVX512_PATH
// Each lane's recurrence is a chain of dependent steps at any width; four
// chains of eight leave the units more room than eight of four (a quarter
// less time per block at 16 and 128 coefficients).
__attribute__((target("avx512f"))) void clenshaw32_avx512_kernel(std::span<const double> c, const double* t,
                                                                 double* out) {
    clenshaw_lanes<eight_doubles, 32>(c, t, out);
}
#endif

// The series of the order-th derivative in t of the series in `work`
// (shape (n,), 1 <= order < n), left in its last n - order entries, times
// 2^exponent. Each step is the recurrence d_{k-1} = d_{k+1} + 2k c_k from
// d_n = d_{n-1} = 0, with d_0 halved (Mason and Handscomb 2.4.5), written
// one place to the right: d_{k-1} goes where c_k was read, so the series
// stays in the one buffer. A step that lifts the coefficients past 2^600 is
// followed by an exact scaling by 2^-600: high orders of long series grow
// like n^(2 order) before the factor (2 / (x_max - x_min))^order brings them
// back.
std::span<const double> derivative_series(std::span<double> work, std::size_t order, int& exponent) {
    exponent = 0;
    std::span<double> series = work;
    for (std::size_t step = 0; step < order; ++step) {
        double after = 0.0;  // d_{k+1}
        double at = 0.0;     // d_k
        for (std::size_t k = series.size() - 1; k >= 1; --k) {
            const double d = after + static_cast<double>(2 * k) * series[k];
            series[k] = d;
            after = at;
            at = d;
        }
        series = series.subspan(1);
        series[0] = 0.5 * series[0];
        double largest = 0.0;
        for (const double v : series) largest = std::fabs(v) > largest ? std::fabs(v) : largest;
        if (largest > 0x1p600 && std::isfinite(largest)) {
            for (double& v : series) v = v * 0x1p-600;
            exponent += 600;
        }
    }
    return series;
}

// The antiderivative series C of the series c (shape (n,)) into out (shape
// (n + 1,)): C_0 = 0, C_1 = c_0 - c_2 / 2, C_k = c_{k-1} / (2k) - c_{k+1} / (2k)
// (with c_k = 0 for k >= n), as NumPy's chebint forms them.
void antiderivative_series(std::span<const double> c, std::span<double> out) {
    const std::size_t n = c.size();
    const auto coefficient = [&](std::size_t k) { return k < n ? c[k] : 0.0; };
    out[0] = 0.0;
    out[1] = coefficient(0) - coefficient(2) / 2.0;
    for (std::size_t k = 2; k <= n; ++k) {
        const double twice_k = static_cast<double>(2 * k);
        out[k] = coefficient(k - 1) / twice_k - coefficient(k + 1) / twice_k;
    }
}

// (2 / (x_max - x_min))^order * 2^exponent, the factor that takes a series
// summed in t back to x: one multiplication where it is a normal double,
// else the product's mantissa and exponent apart.
struct SeriesScale {
    double factor = 1.0;
    double mantissa = 1.0;
    int exponent = 0;
    bool single = true;

    double apply(double v) const { return single ? v * factor : times_power_of_two(v * mantissa, exponent); }
};

SeriesScale series_scale(double x_min, double x_max, std::size_t order, int series_exponent) {
    SeriesScale scale;
    const double slope = 2.0 / (x_max - x_min);
    for (std::size_t k = 0; k < order; ++k) multiply_keeping_range(scale.mantissa, scale.exponent, slope);
    scale.exponent += series_exponent;
    scale.factor = times_power_of_two(scale.mantissa, scale.exponent);
    scale.single = std::fpclassify(scale.factor) == FP_NORMAL;
    return scale;
}

// A derivative beyond the degree: 0, and NaN for a NaN query as its value.
double beyond_degree(double x) { return std::isnan(x) ? x : 0.0; }

}  // namespace

double chebyshev_clenshaw(std::span<const double> coefficients, double t) {
    // b_k = 2t b_{k+1} + c_k - b_{k+2}, run down to k = 0; then
    // b_0 - t b_1 = c_0 + t b_1 - b_2 counts c_0 in full (no halving).
    const double twice_t = t + t;
    double b1 = 0.0;
    double b2 = 0.0;
    for (std::size_t k = coefficients.size(); k > 0; --k) {
        const double b = twice_t * b1 + coefficients[k - 1] - b2;
        b2 = b1;
        b1 = b;
    }
    return b1 - t * b2;
}

double chebyshev_direct(std::span<const double> coefficients, double t) {
    double sum = 0.0;
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        // T_k(t) afresh from T_0 = 1, T_1 = t: the slow method on purpose,
        // kept as the independent alternative to Clenshaw.
        double tk = 1.0;
        if (k >= 1) {
            double before = 1.0;
            tk = t;
            for (std::size_t j = 2; j <= k; ++j) {
                const double next = (t + t) * tk - before;
                before = tk;
                tk = next;
            }
        }
        sum += tk * coefficients[k];
    }
    return sum;
}

namespace chebyshev_kernels {

void clenshaw32_scalar(std::span<const double> coefficients, const double* t, double* out) {
    for (int lane = 0; lane < 32; ++lane) out[lane] = chebyshev_clenshaw(coefficients, t[lane]);
}

void clenshaw32_sse2(std::span<const double> coefficients, const double* t, double* out) {
    clenshaw_block<32>(coefficients, t, out);
}

bool clenshaw32_avx2([[maybe_unused]] std::span<const double> coefficients, [[maybe_unused]] const double* t,
                     [[maybe_unused]] double* out) {
#ifdef TAVREL_HAVE_AVX2_PATH
    if (cpu_has_avx2()) return clenshaw32_avx2_kernel(coefficients, t, out), true;
#endif
    return false;
}

bool clenshaw32_avx512([[maybe_unused]] std::span<const double> coefficients, [[maybe_unused]] const double* t,
                       [[maybe_unused]] double* out) {
#ifdef TAVREL_HAVE_AVX512_PATH
    if (cpu_has_avx512f()) return clenshaw32_avx512_kernel(coefficients, t, out), true;
#endif
    return false;
}

}  // namespace chebyshev_kernels

void chebyshev_evaluate_clenshaw32(std::span<const double> coefficients, const double* t, double* out) {
    if (chebyshev_kernels::clenshaw32_avx512(coefficients, t, out)) return;
    if (chebyshev_kernels::clenshaw32_avx2(coefficients, t, out)) return;
    chebyshev_kernels::clenshaw32_sse2(coefficients, t, out);
}

Result<ChebyshevCore> ChebyshevCore::create(std::size_t n_points, double x_min, double x_max, bool use_clenshaw) {
    if (n_points == 0) return Message{"n_points must be positive"};
    if (x_min >= x_max) return Message{"x_min must be less than x_max"};
    // The comparison above lets NaN through. Infinite bounds, or bounds whose
    // sum or doubled difference overflows, would place infinite or NaN nodes
    // or map points inside to infinite t; an interval so narrow that
    // 2 / (x_max - x_min) overflows would make the batch mapping NaN.
    if (!std::isfinite(x_min) || !std::isfinite(x_max)) return Message{"x_min and x_max must be finite"};
    if (!std::isfinite(x_min + x_max) || !std::isfinite(2.0 * (x_max - x_min))) {
        return Message{"x_min and x_max are too large: their sum or twice their difference overflows"};
    }
    if (!std::isfinite(2.0 / (x_max - x_min))) {
        return Message{"x_min and x_max are too close: 2 / (x_max - x_min) overflows"};
    }

    ChebyshevCore core;
    // More nodes than a vector can hold is a request for more memory than
    // there is, and is reported as such.
    if (n_points > core.nodes_.max_size()) throw std::bad_alloc();
    const std::size_t n = n_points;
    const double mid = (x_min + x_max) * 0.5;
    const double half = (x_max - x_min) * 0.5;
    core.nodes_.resize(n);
    // Mirror pairs: one cosine for each, and nodes exactly symmetric about mid.
    for (std::size_t j = 0; j < n / 2; ++j) {
        const double f = unit_node(j, n) * half;
        core.nodes_[j] = mid + f;
        core.nodes_[n - 1 - j] = mid - f;
    }
    if (n % 2 == 1) core.nodes_[n / 2] = mid;
    core.x_min_ = x_min;
    core.x_max_ = x_max;
    core.n_points_ = n;
    core.use_clenshaw_ = use_clenshaw;
    return core;
}

Status ChebyshevCore::fit(std::span<const double> y) {
    const std::size_t n = n_points_;
    if (y.size() != n) {
        return Message{"Expected " + std::to_string(n) + " y values (one for each Chebyshev node), got " +
                       std::to_string(y.size())};
    }
    // c_k = (2/n) sum_j y_j T_k(t_j), c_0 = (1/n) sum_j y_j. Since
    // T_k(-t) = (-1)^k T_k(t) and the nodes come in mirror pairs, a pair adds
    // T_k(t_e) (y_e + y_mirror) to the even k and T_k(t_e) (y_e - y_mirror)
    // to the odd k. Along each parity T_{k+2} = 2 T_2 T_k - T_{k-2}.
    std::vector<double> acc(n, 0.0);
    if (n == 1) acc[0] = y[0];
    for (std::size_t e = 0; e < n / 2; ++e) {
        const double g = unit_node(e, n);
        const double sum = y[e] + y[n - 1 - e];
        const double difference = y[e] - y[n - 1 - e];
        acc[0] += sum;
        acc[1] += g * difference;
        if (n <= 2) continue;
        const double t2 = g * (g + g) + (-1.0);
        const double twice_t2 = t2 + t2;
        acc[2] += t2 * sum;
        double even_before = 1.0;  // T_{k-4} and T_{k-2} of the even k
        double even_last = t2;
        double odd_before = g;     // T_{k-4} and T_{k-2} of the odd k
        double odd_last = 0.0;
        if (n > 3) {
            odd_last = (g + g) * t2 - g;
            acc[3] += odd_last * difference;
        }
        for (std::size_t k = 4; k < n; ++k) {
            if (k % 2 == 0) {
                const double tk = twice_t2 * even_last - even_before;
                even_before = even_last;
                even_last = tk;
                acc[k] += tk * sum;
            } else {
                const double tk = twice_t2 * odd_last - odd_before;
                odd_before = odd_last;
                odd_last = tk;
                acc[k] += tk * difference;
            }
        }
    }
    if (n % 2 == 1 && n >= 3) {
        // The middle node: cos(pi / 2) rounds to about 6.1e-17, not 0, and is
        // used as it is, with the plain three-term recurrence.
        const std::size_t h = n / 2;
        const double yh = y[h];
        const double g = fixed::cos((pi * static_cast<double>(n)) / static_cast<double>(2 * n));
        acc[0] += yh;
        acc[1] += g * yh;
        double before = g;
        double last = g * (g + g) - 1.0;
        acc[2] += last * yh;
        for (std::size_t k = 3; k < n; ++k) {
            const double tk = (g + g) * last - before;
            before = last;
            last = tk;
            acc[k] += yh * tk;
        }
    }
    const double scale = 2.0 / static_cast<double>(n);
    acc[0] = acc[0] / static_cast<double>(n);
    for (std::size_t k = 1; k < n; ++k) acc[k] = acc[k] * scale;

    coefficients_ = std::move(acc);
    fitted_ = true;
    return {};
}

Result<double> ChebyshevCore::evaluate_single(double x) const {
    if (!fitted_) return errors::not_fitted(errors::fit_y_hint);
    if (outside(x, x_min_, x_max_)) return out_of_range(x, x_min_, x_max_);
    const double t = to_unit_interval(x, x_min_, x_max_);
    return use_clenshaw_ ? chebyshev_clenshaw(coefficients_, t) : chebyshev_direct(coefficients_, t);
}

Status ChebyshevCore::fill_many(std::span<const double> xs, std::span<double> out) const {
    if (xs.size() != out.size()) return errors::input_output_mismatch(xs.size(), out.size());
    if (!fitted_) return errors::not_fitted(errors::fit_y_hint);
    if (!use_clenshaw_) return fill_direct(xs, out);
    return fill_clenshaw(coefficients_, xs, out);
}

Status ChebyshevCore::fill_direct(std::span<const double> xs, std::span<double> out) const {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        Result<double> value = evaluate_single(xs[i]);
        if (!value.ok()) return Message{std::move(value.error())};
        out[i] = value.value();
    }
    return {};
}

// Blocks of 32, then at most one each of 16, 8 and 4, then single points. A
// block's range tests all come before its arithmetic, so a refused block
// writes nothing.
Status ChebyshevCore::fill_clenshaw(std::span<const double> c, std::span<const double> xs,
                                    std::span<double> out) const {
    const std::size_t m = xs.size();
    double t[32];

    const auto checked_and_mapped = [&](std::size_t begin, std::size_t count) -> Status {
        for (std::size_t i = begin; i < begin + count; ++i) {
            if (outside(xs[i], x_min_, x_max_)) return out_of_range(xs[i], x_min_, x_max_);
        }
        // A plain loop of correctly rounded operations: vectorised, each lane
        // keeps the scalar bits.
        for (std::size_t i = 0; i < count; ++i) t[i] = to_unit_interval(xs[begin + i], x_min_, x_max_);
        return {};
    };

    std::size_t i = 0;
    for (; m - i >= 32; i += 32) {
        if (Status status = checked_and_mapped(i, 32); !status.ok()) return status;
        chebyshev_evaluate_clenshaw32(c, t, out.data() + i);
    }
    if (m - i >= 16) {
        if (Status status = checked_and_mapped(i, 16); !status.ok()) return status;
        clenshaw_block<16>(c, t, out.data() + i);
        i += 16;
    }
    if (m - i >= 8) {
        if (Status status = checked_and_mapped(i, 8); !status.ok()) return status;
        clenshaw_block<8>(c, t, out.data() + i);
        i += 8;
    }
    if (m - i >= 4) {
        if (Status status = checked_and_mapped(i, 4); !status.ok()) return status;
        clenshaw_block<4>(c, t, out.data() + i);
        i += 4;
    }
    for (; i < m; ++i) {
        if (Status status = checked_and_mapped(i, 1); !status.ok()) return status;
        out[i] = chebyshev_clenshaw(c, t[0]);
    }
    return {};
}

void ChebyshevCore::fill_series(std::span<const double> c, std::span<const double> xs, std::span<double> out) const {
    if (use_clenshaw_) {
        // Checked already: the blocks' own checks pass.
        (void)fill_clenshaw(c, xs, out);
        return;
    }
    for (std::size_t i = 0; i < xs.size(); ++i) out[i] = chebyshev_direct(c, to_unit_interval(xs[i], x_min_, x_max_));
}

double ChebyshevCore::sum_series(std::span<const double> c, double x) const {
    const double t = to_unit_interval(x, x_min_, x_max_);
    return use_clenshaw_ ? chebyshev_clenshaw(c, t) : chebyshev_direct(c, t);
}

Result<double> ChebyshevCore::derivative_single(double x, std::size_t order) const {
    if (order == 0) return evaluate_single(x);
    if (!fitted_) return errors::not_fitted(errors::fit_y_hint);
    if (outside(x, x_min_, x_max_)) return out_of_range(x, x_min_, x_max_);
    if (order >= n_points_) return beyond_degree(x);
    std::vector<double> work(coefficients_);
    int exponent;
    const std::span<const double> series = derivative_series(work, order, exponent);
    return series_scale(x_min_, x_max_, order, exponent).apply(sum_series(series, x));
}

Status ChebyshevCore::fill_derivative_many(std::span<const double> xs, std::size_t order,
                                           std::span<double> out) const {
    if (order == 0) return fill_many(xs, out);
    if (xs.size() != out.size()) return errors::input_output_mismatch(xs.size(), out.size());
    if (!fitted_) return errors::not_fitted(errors::fit_y_hint);
    for (const double x : xs) {
        if (outside(x, x_min_, x_max_)) return out_of_range(x, x_min_, x_max_);
    }
    if (order >= n_points_) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = beyond_degree(xs[i]);
        return {};
    }
    std::vector<double> work(coefficients_);
    int exponent;
    const std::span<const double> series = derivative_series(work, order, exponent);
    const SeriesScale scale = series_scale(x_min_, x_max_, order, exponent);
    fill_series(series, xs, out);
    // Two plain loops, so that the common one vectorises.
    if (scale.single) {
        for (double& v : out) v = v * scale.factor;
    } else {
        for (double& v : out) v = scale.apply(v);
    }
    return {};
}

Result<double> ChebyshevCore::integral_single(double a, double b) const {
    if (!fitted_) return errors::not_fitted(errors::fit_y_hint);
    if (auto status = check_integration_limits(a, b); !status.ok()) return Message{std::move(status.error())};
    if (outside(a, x_min_, x_max_)) return out_of_range(a, x_min_, x_max_);
    if (outside(b, x_min_, x_max_)) return out_of_range(b, x_min_, x_max_);
    std::vector<double> antiderivative(n_points_ + 1);
    antiderivative_series(coefficients_, antiderivative);
    const double half_width = (x_max_ - x_min_) * 0.5;
    return oriented_integral(a, b, [&](double low, double high) {
        return (sum_series(antiderivative, high) - sum_series(antiderivative, low)) * half_width;
    });
}

Status ChebyshevCore::fill_integral_many(double a, std::span<const double> bs, std::span<double> out) const {
    if (auto status = check_fill_integral_many(fitted_, errors::fit_y_hint, a, bs, out.size()); !status.ok()) {
        return status;
    }
    if (outside(a, x_min_, x_max_)) return out_of_range(a, x_min_, x_max_);
    for (const double b : bs) {
        if (outside(b, x_min_, x_max_)) return out_of_range(b, x_min_, x_max_);
    }
    std::vector<double> antiderivative(n_points_ + 1);
    antiderivative_series(coefficients_, antiderivative);
    const double half_width = (x_max_ - x_min_) * 0.5;
    const double at_a = sum_series(antiderivative, a);
    // out holds F(b) before each b is read again: bs and out must not
    // overlap (the outer layers copy overlapping queries).
    fill_series(antiderivative, bs, out);
    for (std::size_t i = 0; i < bs.size(); ++i) {
        // The arithmetic of oriented_integral around the single call's.
        const double b = bs[i];
        const double at_b = out[i];
        out[i] = a < b ? (at_b - at_a) * half_width : b < a ? -((at_a - at_b) * half_width) : 0.0;
    }
    return {};
}

CoreState ChebyshevCore::saved_state() const {
    if (!fitted_) return {};
    return {true, {coefficients_}, {}};
}

Status ChebyshevCore::restore(CoreState state) {
    if (auto status = check_state_shape(state, 1, 0); !status.ok()) return status;
    if (state.fitted && state.arrays[0].size() != n_points_) {
        return Message{"expected " + std::to_string(n_points_) + " coefficients (n_points), got " +
                       std::to_string(state.arrays[0].size())};
    }
    coefficients_ = state.fitted ? std::move(state.arrays[0]) : std::vector<double>();
    fitted_ = state.fitted;
    return {};
}

}  // namespace tavrel
