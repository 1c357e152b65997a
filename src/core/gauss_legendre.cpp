#include "gauss_legendre.hpp"

#include <atomic>
#include <cmath>
#include <new>
#include <numbers>

#include "fixed_math.hpp"

namespace tavrel {

namespace {

// P_points(x) and its derivative, by the three-term recurrence
// m P_m = (2m - 1) x P_(m-1) - (m - 1) P_(m-2); the derivative from
// (x^2 - 1) P'_m = m (x P_m - P_(m-1)), for |x| < 1.
void legendre(std::size_t points, double x, double& value, double& slope) {
    double previous = 1.0;
    double current = x;
    for (std::size_t m = 2; m <= points; ++m) {
        const double next =
            (static_cast<double>(2 * m - 1) * x * current - static_cast<double>(m - 1) * previous) /
            static_cast<double>(m);
        previous = current;
        current = next;
    }
    value = current;
    slope = static_cast<double>(points) * (x * current - previous) / ((x - 1.0) * (x + 1.0));
}

// Double-double numbers, hi + lo with |lo| <= ulp(hi) / 2, for the weights:
// in plain double the recurrence loses about points / 2 ulps, and the
// weight, which goes as 1 / P'^2, twice that. Products are split by
// Veltkamp's method, not fused (the build contracts nothing).
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;
};

DoubleDouble two_sum(double a, double b) {
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

DoubleDouble two_product(double a, double b) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double product = a * b;
    const double a_scaled = splitter * a, b_scaled = splitter * b;
    const double a_high = a_scaled - (a_scaled - a), b_high = b_scaled - (b_scaled - b);
    const double a_low = a - a_high, b_low = b - b_high;
    return {product, ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low};
}

DoubleDouble plus(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble sum = two_sum(a.hi, b.hi);
    return two_sum(sum.hi, sum.lo + (a.lo + b.lo));
}

DoubleDouble times(DoubleDouble a, double b) {
    const DoubleDouble product = two_product(a.hi, b);
    return two_sum(product.hi, product.lo + a.lo * b);
}

DoubleDouble divided(DoubleDouble a, double b) {
    const double quotient = a.hi / b;
    const DoubleDouble back = two_product(quotient, b);
    return two_sum(quotient, ((a.hi - back.hi) - back.lo + a.lo) / b);
}

DoubleDouble negated(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble times(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble product = two_product(a.hi, b.hi);
    return two_sum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble divided(DoubleDouble a, DoubleDouble b) {
    const double first = a.hi / b.hi;
    const DoubleDouble rest = plus(a, negated(times(b, first)));
    return two_sum(first, rest.hi / b.hi);
}

// The weight 2 / ((1 - r^2) P'(r)^2) of the root r next to the node x (the
// root rounded), to about half an ulp. P_points and P_(points-1) at x in
// double-double give P' and the offset x - r = P(x) / P'(x) exactly enough;
// the weight at x is then moved to r along its derivative, which the
// Legendre equation (1 - x^2) P'' = 2x P' - points (points + 1) P gives at a
// root: d/dx log((1 - x^2) P'^2) = 2x / (1 - x^2).
double legendre_weight(std::size_t points, double x) {
    DoubleDouble previous{1.0, 0.0};
    DoubleDouble current{x, 0.0};
    for (std::size_t m = 2; m <= points; ++m) {
        const DoubleDouble scaled = times(times(current, x), static_cast<double>(2 * m - 1));
        const DoubleDouble next =
            divided(plus(scaled, negated(times(previous, static_cast<double>(m - 1)))), static_cast<double>(m));
        previous = current;
        current = next;
    }
    // 1 - x^2 = (1 - x)(1 + x): 1 - x is exact for x >= 1/2, and the middle
    // root 0 of an odd rule takes this path with exact factors too.
    const DoubleDouble one_minus_square = times(two_sum(1.0, x), 1.0 - x);
    // P' = points (x P - P_(points-1)) / (x^2 - 1).
    const DoubleDouble slope = divided(
        times(plus(times(current, x), negated(previous)), -static_cast<double>(points)), one_minus_square);
    const double offset = (current.hi + current.lo) / slope.hi;
    const DoubleDouble weight = divided(DoubleDouble{2.0, 0.0}, times(one_minus_square, times(slope, slope)));
    return weight.hi + (weight.lo + weight.hi * (2.0 * x * offset / one_minus_square.hi));
}

// The i-th largest root of P_points (i < points / 2) and its weight.
// Newton's iteration from the asymptotic estimate
// cos(pi (i + 3/4) / (points + 1/2)) (a deterministic cos, so every machine
// takes the same steps) converges quadratically: once a step is below 2^-30
// one more leaves the node within rounding of the root.
void legendre_root(std::size_t points, std::size_t i, double& node, double& weight) {
    double x = fixed::cos(std::numbers::pi * (static_cast<double>(i) + 0.75) / (static_cast<double>(points) + 0.5));
    double value, slope;
    for (int iteration = 0; iteration < 64; ++iteration) {
        legendre(points, x, value, slope);
        const double step = value / slope;
        x -= step;
        if (std::fabs(step) <= 0x1p-30) {
            legendre(points, x, value, slope);
            x -= value / slope;
            break;
        }
    }
    node = x;
    weight = legendre_weight(points, x);
}

}  // namespace

void gauss_legendre_entries(std::size_t points, std::size_t first, std::size_t count, double* nodes,
                            double* weights) {
    for (std::size_t e = 0; e < count; e += 2) {
        const std::size_t pair = (first + e) / 2;
        if (2 * pair + 1 == points) {
            // The middle root of an odd rule is 0 exactly.
            nodes[e] = 0.0;
            weights[e] = legendre_weight(points, 0.0);
            continue;
        }
        double node, weight;
        legendre_root(points, pair, node, weight);
        nodes[e] = node;
        nodes[e + 1] = -node;
        weights[e] = weight;
        weights[e + 1] = weight;
    }
}

// Threads that race to compute the same rule get the same numbers; the
// first published is kept.
const double* cached_gauss_legendre_rule(std::size_t points) {
    static std::atomic<const double*> rules[gauss_legendre_cached_points + 1];
    if (points > gauss_legendre_cached_points) return nullptr;
    std::atomic<const double*>& slot = rules[points];
    const double* rule = slot.load(std::memory_order_acquire);
    if (rule != nullptr) return rule;
    double* computed = new (std::nothrow) double[2 * points];
    if (computed == nullptr) return nullptr;
    gauss_legendre_entries(points, 0, points, computed, computed + points);
    if (slot.compare_exchange_strong(rule, computed, std::memory_order_acq_rel)) return computed;
    delete[] computed;
    return rule;
}

GaussLegendreRule::GaussLegendreRule(std::size_t points) {
    const double* rule = cached_gauss_legendre_rule(points);
    if (rule == nullptr) {
        computed_.resize(2 * points);
        gauss_legendre_entries(points, 0, points, computed_.data(), computed_.data() + points);
        rule = computed_.data();
    }
    nodes_ = std::span<const double>(rule, points);
    weights_ = std::span<const double>(rule + points, points);
}

}  // namespace tavrel
