// The Gauss-Legendre rule: mirrored node pairs, every monomial up to degree
// 2m - 1 integrated to rounding, on [-1, 1] and mapped onto other intervals,
// and batches that give each integral the bits of its single call.
#include "core/gauss_legendre.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace {

using tavrel::GaussLegendreRule;
using namespace core_test;

TEST(GaussLegendre, NodesInMirroredPairsAndDecreasing) {
    for (std::size_t m = 1; m <= 64; ++m) {
        const GaussLegendreRule rule(m);
        ASSERT_EQ(rule.size(), m);
        const auto nodes = rule.nodes();
        const auto weights = rule.weights();
        for (std::size_t e = 0; e + 1 < m; e += 2) {
            EXPECT_GT(nodes[e], 0.0);
            EXPECT_TRUE(same_bits(nodes[e + 1], -nodes[e]));
            EXPECT_TRUE(same_bits(weights[e + 1], weights[e]));
            EXPECT_GT(weights[e], 0.0);
            if (e > 0) EXPECT_LT(nodes[e], nodes[e - 2]) << m << ", " << e;
        }
        if (m % 2 == 1) {
            EXPECT_TRUE(same_bits(nodes[m - 1], 0.0));
            EXPECT_GT(weights[m - 1], 0.0);
        }
    }
}

// Beyond the cached sizes the rule is computed per use, to the same numbers.
TEST(GaussLegendre, RulesBeyondTheCacheAreTheSame) {
    const std::size_t m = tavrel::gauss_legendre_cached_points + 1;
    const GaussLegendreRule rule(m);
    std::vector<double> nodes(tavrel::gauss_legendre_chunk), weights(tavrel::gauss_legendre_chunk);
    tavrel::gauss_legendre_entries(m, 256, nodes.size(), nodes.data(), weights.data());
    for (std::size_t e = 0; e < nodes.size(); ++e) {
        ASSERT_TRUE(same_bits(nodes[e], rule.nodes()[256 + e]));
        ASSERT_TRUE(same_bits(weights[e], rule.weights()[256 + e]));
    }
    double sum = 0.0;
    for (const double w : rule.weights()) sum += w;
    EXPECT_NEAR(sum, 2.0, 1e-12);
}

// x^k over [low, high] is (high^(k+1) - low^(k+1)) / (k + 1); the rule of m
// points gives it for every k < 2m, to a few ulps of the integral of |x|^k.
TEST(GaussLegendre, IntegratesEveryMonomialOfItsDegree) {
    struct Interval {
        double low, high;
    };
    for (const Interval interval : {Interval{-1.0, 1.0}, Interval{0.0, 1.0}, Interval{-3.0, 0.5}}) {
        for (std::size_t m = 1; m <= 40; ++m) {
            GaussLegendreRule rule(m);
            for (std::size_t k = 0; k < 2 * m; ++k) {
                const double power = static_cast<double>(k);
                const auto monomial = [&](std::span<const double> lows, std::span<const double> offsets,
                                          std::span<double> values) {
                    for (std::size_t i = 0; i < lows.size(); ++i) values[i] = std::pow(lows[i] + offsets[i], power);
                };
                const double got = rule.integrate(interval.low, interval.high, monomial);
                const double exact = (std::pow(interval.high, power + 1) - std::pow(interval.low, power + 1)) /
                                     (power + 1);
                const double size = (std::pow(std::fabs(interval.high), power + 1) +
                                     std::pow(std::fabs(interval.low), power + 1)) / (power + 1);
                EXPECT_NEAR(got, exact, 64 * 0x1p-52 * size)
                    << "m = " << m << ", k = " << k << " on [" << interval.low << ", " << interval.high << "]";
            }
        }
    }
}

// Batches pass the queries through the function a chunk at a time; each
// result keeps the bits of its query alone, across chunk boundaries, with
// limits below, above and equal to a, and in place.
TEST(GaussLegendre, BatchesGiveEachIntegralItsOwnBits) {
    const auto cube = [](std::span<const double> lows, std::span<const double> offsets, std::span<double> values) {
        for (std::size_t i = 0; i < lows.size(); ++i) {
            const double t = lows[i] + offsets[i];
            values[i] = t * t * t - t;
        }
    };
    GaussLegendreRule rule(2);
    const double a = 0.375;
    std::vector<double> bs;
    for (int j = 0; j < 300; ++j) bs.push_back(-2.0 + 0.0137 * j);
    bs[7] = a;
    std::vector<double> out(bs.size(), -1.0);
    rule.integrate_from(a, bs, out, cube);
    for (std::size_t j = 0; j < bs.size(); ++j) {
        ASSERT_TRUE(same_bits(out[j], rule.integrate(a, bs[j], cube))) << j;
        ASSERT_TRUE(same_bits(rule.integrate(bs[j], a, cube), j == 7 ? 0.0 : -out[j])) << j;
    }
    EXPECT_TRUE(same_bits(out[7], 0.0));
    std::vector<double> in_place = bs;
    rule.integrate_from(a, in_place, in_place, cube);
    EXPECT_TRUE(same_bits(in_place, out));
}

}  // namespace
