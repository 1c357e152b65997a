// Gauss-Legendre quadrature: the m-point rule integrates every polynomial of
// degree up to 2m - 1 exactly, so the polynomial interpolants integrate
// through their own values, with the care those values already take.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tavrel {

// The points that integrate a polynomial of the given degree exactly:
// degree / 2 + 1.
inline std::size_t gauss_legendre_points_for_degree(std::size_t degree) noexcept { return degree / 2 + 1; }

// The m-point rule on [-1, 1] and the buffers of one integration, built once
// per call of a core (a batch of integrals reuses it: nothing is allocated
// per integral). The nodes come in mirror pairs, so the rule is symmetric
// to the bit; every weight is positive.
class GaussLegendreRule {
public:
    explicit GaussLegendreRule(std::size_t points);

    std::size_t size() const noexcept { return nodes_.size(); }

    // The integral over [low, high], both finite, low < high, of the function
    // whose values fill(points, values) writes (points, values: shape (m,)):
    // half * sum_i w_i f(mid + half * xi_i), summed in node order. The
    // midpoint and half width are taken from the halves of the limits, so
    // limits far apart do not overflow them.
    template <class Fill>
    double integrate(double low, double high, Fill&& fill) {
        const double mid = 0.5 * low + 0.5 * high;
        const double half = 0.5 * high - 0.5 * low;
        for (std::size_t i = 0; i < nodes_.size(); ++i) points_[i] = mid + half * nodes_[i];
        fill(std::span<const double>(points_), std::span<double>(values_));
        double sum = 0.0;
        for (std::size_t i = 0; i < nodes_.size(); ++i) sum = sum + weights_[i] * values_[i];
        return half * sum;
    }

    std::span<const double> nodes() const noexcept { return nodes_; }
    std::span<const double> weights() const noexcept { return weights_; }

private:
    std::vector<double> nodes_;    // shape (m,), decreasing
    std::vector<double> weights_;  // shape (m,)
    std::vector<double> points_;   // shape (m,), the nodes mapped onto [low, high]
    std::vector<double> values_;   // shape (m,)
};

}  // namespace tavrel
