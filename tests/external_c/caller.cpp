// caller.c's calls from C++, written the way a C++ caller would: handles
// owned by std::unique_ptr, messages read into std::string. The installed
// header must compile here as C++11 under -pedantic, and its declarations
// must have C linkage, or this program does not link against libtavrel.so
// (which exports only the C names). Prints the same lines as caller.c.
#include "tavrel.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counted rather than acted on at once, so a wrong status does not cut the printed lines short;
// main turns a non-zero count into the failing exit code.
int failures = 0;

// The thread's message, at whatever length it has.
std::string last_error() {
    // The null, zero-length call only measures. The size it gives includes the terminating NUL, so
    // an empty message still makes a one-character string and the pop_back below has something to
    // remove.
    std::string message(tavrel_last_error(nullptr, 0), '\0');
    // &message[0] rather than data(), which gives a writable pointer only from C++17 on.
    tavrel_last_error(&message[0], message.size());
    message.pop_back();  // the terminating NUL
    return message;
}

// The library call under test sits in the argument list, so it has finished before this body reads
// the thread's message. No other library call may come between the two.
void report(const char *what, int status, int expected) {
    const std::string message = last_error();
    std::printf("%s -> %d%s%s\n", what, status, message.empty() ? "" : ": ", message.c_str());
    if (status != expected) ++failures;
}

// The destroy function is part of the type, so the deleter holds no state and the handles need no
// deleter argument. unique_ptr skips the deleter for null, so a failed create needs no special
// handling.
template <class Handle, void (*destroy)(Handle *)>
struct Destroy {
    void operator()(Handle *handle) const { destroy(handle); }
};
using Linear = std::unique_ptr<tavrel_linear, Destroy<tavrel_linear, tavrel_linear_destroy>>;
using Chebyshev = std::unique_ptr<tavrel_chebyshev, Destroy<tavrel_chebyshev, tavrel_chebyshev_destroy>>;
using Rbf = std::unique_ptr<tavrel_rbf, Destroy<tavrel_rbf, tavrel_rbf_destroy>>;
using Newton = std::unique_ptr<tavrel_newton, Destroy<tavrel_newton, tavrel_newton_destroy>>;

}  // namespace

// The order of calls and the format strings must stay in step with caller.c, since the two outputs
// are compared as text.
int main() {
    const std::vector<double> x{2.0, 0.0, 1.0, 3.0};
    const std::vector<double> y{4.0, 0.0, 1.0, 9.0};
    std::vector<double> queries{-1.0, 0.5, 2.5, 4.0};
    std::vector<double> values(queries.size());
    double value = 0.0;

    {
        Linear linear(tavrel_linear_create());
        // The points are given out of order and lie on y = x^2. Between (1, 1) and (2, 4) the
        // polyline has slope 3, so it gives 1 + 0.5 * 3 = 2.5 at 1.5.
        report("linear fit", tavrel_linear_fit(linear.get(), x.data(), x.size(), y.data(), y.size()), 0);
        report("linear eval", tavrel_linear_eval(linear.get(), 1.5, &value), 0);
        std::printf("linear(1.5) = %.17g\n", value);
        report("linear eval_many", tavrel_linear_eval_many(linear.get(), queries.data(), queries.size(), values.data()),
               0);
        std::printf("linear(-1, 0.5, 2.5, 4) = %.17g %.17g %.17g %.17g\n", values[0], values[1], values[2], values[3]);
        // Overwrites queries, so it has to follow the call above that needs the original points.
        report("linear eval_many in place",
               tavrel_linear_eval_many(linear.get(), queries.data(), queries.size(), queries.data()), 0);
        std::printf("in place = %.17g %.17g %.17g %.17g\n", queries[0], queries[1], queries[2], queries[3]);
        report("linear derivative", tavrel_linear_derivative(linear.get(), 1.5, 1, &value), 0);
        std::printf("linear'(1.5) = %.17g\n", value);
        const std::array<double, 3> limits = {1.0, 2.0, 3.0};
        // The areas of the three segments are 0.5, 2.5 and 6.5, so the integrals are 0.5, 3 and
        // 9.5. Only the first three elements of values are used.
        report("linear integral_many",
               tavrel_linear_integral_many(linear.get(), 0.0, limits.data(), limits.size(), values.data()), 0);
        std::printf("integrals from 0 to 1, 2, 3 = %.17g %.17g %.17g\n", values[0], values[1], values[2]);

        const double repeated[] = {1.0, 1.0};
        report("linear fit, repeated x", tavrel_linear_fit(linear.get(), repeated, 2, y.data(), 2), -1);
        report("linear fit, lengths 4 and 3", tavrel_linear_fit(linear.get(), x.data(), 4, y.data(), 3), -1);
        // The length stays 4, so the null pointer is the only thing wrong with this call.
        report("linear fit, null y", tavrel_linear_fit(linear.get(), x.data(), 4, nullptr, 4), -1);
        report("linear eval, null output", tavrel_linear_eval(linear.get(), 0.5, nullptr), -1);
        report("linear derivative, order -1", tavrel_linear_derivative(linear.get(), 0.5, -1, &value), -1);
        report("linear integral, to infinity",
               tavrel_linear_integral(linear.get(), 0.0, std::numeric_limits<double>::infinity(), &value), -1);
        // The closing brace below destroys the handle before the message is measured, the same
        // order as in caller.c.
        report("linear eval, null handle", tavrel_linear_eval(nullptr, 0.5, &value), -1);
    }
    tavrel_linear_destroy(nullptr);  // ignored

    std::size_t needed = tavrel_last_error(nullptr, 0);
    char small[8];
    // At most seven characters and the NUL fit, yet the return value is still the full size, so
    // both printed sizes should agree.
    std::size_t reported = tavrel_last_error(small, sizeof small);
    std::printf("last error needs %zu bytes, %zu reported with 8; truncated: \"%s\"\n", needed, reported, small);

    {
        Chebyshev empty(tavrel_chebyshev_create(0, -1.0, 1.0, true));
        // A create returns a handle, not a status, so null is mapped to -1 here. The report must
        // precede the next create, which clears the message.
        report("chebyshev create, 0 points", empty ? 0 : -1, -1);
        Chebyshev chebyshev(tavrel_chebyshev_create(3, -1.0, 1.0, true));
        const std::size_t count = tavrel_chebyshev_count(chebyshev.get());
        std::printf("chebyshev count = %zu\n", count);
        std::vector<double> nodes(count), coefficients(count);
        report("chebyshev nodes", tavrel_chebyshev_nodes(chebyshev.get(), nodes.data(), nodes.size()), 0);
        std::printf("nodes = %.15g %.15g %.15g\n", nodes[0], nodes[1], nodes[2]);
        std::vector<double> node_values;
        // Three nodes determine a parabola, so the fit can represent x^2 = (T0 + T2) / 2.
        for (double node : nodes) node_values.push_back(node * node);
        report("chebyshev fit", tavrel_chebyshev_fit(chebyshev.get(), node_values.data(), node_values.size()), 0);
        report("chebyshev coefficients",
               tavrel_chebyshev_coefficients(chebyshev.get(), coefficients.data(), coefficients.size()), 0);
        std::printf("coefficients = %.15g %.15g %.15g\n", coefficients[0], coefficients[1], coefficients[2]);
        // The buffer really holds three; only the length passed is too short.
        report("chebyshev coefficients, buffer of 2",
               tavrel_chebyshev_coefficients(chebyshev.get(), coefficients.data(), 2), -1);
        report("chebyshev eval outside", tavrel_chebyshev_eval(chebyshev.get(), 2.0, &value), -1);
        report("chebyshev fit, 2 values for 3 nodes", tavrel_chebyshev_fit(chebyshev.get(), node_values.data(), 2),
               -1);
    }

    Rbf rbf(tavrel_rbf_create(7, 1.0));
    report("rbf create, kernel 7", rbf ? 0 : -1, -1);

    {
        Newton newton(tavrel_newton_create());
        // The failed rbf create left a message and this create cleared it, so the size is that of
        // the NUL alone: 1.
        std::printf("after create: %zu\n", tavrel_newton_last_error(nullptr, 0));
    }

    if (failures != 0) std::fprintf(stderr, "%d unexpected status(es)\n", failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
