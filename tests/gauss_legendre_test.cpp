// The Gauss-Legendre rule: mirrored nodes, every monomial up to degree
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

TEST(GaussLegendre, NodesMirroredAndDecreasing) {
    for (std::size_t m = 1; m <= 64; ++m) {
        const GaussLegendreRule rule(m);
        ASSERT_EQ(rule.size(), m);
        for (std::size_t i = 0; i < m; ++i) {
            EXPECT_TRUE(same_bits(rule.nodes()[i], -rule.nodes()[m - 1 - i]) || (m % 2 == 1 && i == m / 2));
            EXPECT_TRUE(same_bits(rule.weights()[i], rule.weights()[m - 1 - i]));
            EXPECT_GT(rule.weights()[i], 0.0);
            if (i > 0) {
                EXPECT_LT(rule.nodes()[i], rule.nodes()[i - 1]) << m << ", " << i;
            }
        }
    }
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
