#include "gauss_legendre.hpp"

#include <cmath>

#include "fixed_math.hpp"

namespace tavrel {

namespace {

constexpr double pi = 3.141592653589793;

// P_m(x) by the three-term recurrence (k + 1) P_{k+1} = (2k + 1) x P_k - k P_{k-1},
// and P_m'(x) = m (x P_m - P_{m-1}) / (x^2 - 1), for |x| < 1.
struct Legendre {
    double value;
    double slope;
};

Legendre legendre(std::size_t m, double x) {
    double before = 1.0;
    double last = x;
    for (std::size_t k = 1; k < m; ++k) {
        const double kd = static_cast<double>(k);
        const double next = ((2.0 * kd + 1.0) * x * last - kd * before) / (kd + 1.0);
        before = last;
        last = next;
    }
    return {last, static_cast<double>(m) * (x * last - before) / (x * x - 1.0)};
}

}  // namespace

GaussLegendreRule::GaussLegendreRule(std::size_t points)
    : nodes_(points),
      weights_(points),
      from_low_(points),
      signs_(chunk),
      lows_(chunk),
      halves_(chunk),
      sums_(chunk),
      offsets_(chunk),
      values_(chunk) {
    const std::size_t m = points;
    // Newton's method on P_m from the asymptotic guess cos(pi (i + 3/4) / (m + 1/2))
    // (Abramowitz and Stegun 22.16.6), one root of each mirror pair. The
    // iteration count is bounded and the steps are plain arithmetic, so the
    // rule has the same bits on every machine.
    for (std::size_t i = 0; i < m / 2; ++i) {
        double x = fixed::cos(pi * (static_cast<double>(i) + 0.75) / (static_cast<double>(m) + 0.5));
        for (int step = 0; step < 100; ++step) {
            const Legendre p = legendre(m, x);
            const double dx = p.value / p.slope;
            x = x - dx;
            // Within an ulp of 1 the root is found to rounding: further steps
            // only dither.
            if (std::fabs(dx) <= 0x1p-52) break;
        }
        const double slope = legendre(m, x).slope;
        const double weight = 2.0 / ((1.0 - x * x) * (slope * slope));
        nodes_[i] = x;
        nodes_[m - 1 - i] = -x;
        weights_[i] = weight;
        weights_[m - 1 - i] = weight;
    }
    if (m % 2 == 1) {
        // The middle root is 0; P_m'(0) = m P_{m-1}(0), so the weight is
        // 2 / (m P_{m-1}(0))^2.
        nodes_[m / 2] = 0.0;
        double p = 1.0;  // P_{m-1}(0) = prod over even k < m - 1 of -(k + 1) / (k + 2)
        for (std::size_t k = 0; k + 1 < m; k += 2) p = p * (-static_cast<double>(k + 1) / static_cast<double>(k + 2));
        const double slope = static_cast<double>(m) * p;
        weights_[m / 2] = 2.0 / (slope * slope);
    }
    for (std::size_t i = 0; i < m; ++i) from_low_[i] = 1.0 + nodes_[i];
}

}  // namespace tavrel
