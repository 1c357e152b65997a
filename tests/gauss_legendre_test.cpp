// The Gauss-Legendre rule: mirrored nodes, and every monomial up to degree
// 2m - 1 integrated to rounding, on [-1, 1] and mapped onto other intervals.
#include "core/gauss_legendre.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>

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
            if (i > 0) EXPECT_LT(rule.nodes()[i], rule.nodes()[i - 1]) << m << ", " << i;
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
                const double got = rule.integrate(interval.low, interval.high,
                                                  [&](std::span<const double> points, std::span<double> values) {
                                                      for (std::size_t i = 0; i < points.size(); ++i) {
                                                          values[i] = std::pow(points[i], power);
                                                      }
                                                  });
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

}  // namespace
