// Golden bits of the C families: one FNV-1a hash over the raw bytes of every
// result of every family on fixed data (fits, single calls, batches in and
// out of order, Chebyshev at n = 4000 both ways, every RBF kernel, the
// derivatives and integrals of every family). CTest runs it under normal
// dispatch, with the C library told the processor has no AVX2 and no FMA,
// and from a build without tavrel's AVX2 kernels: the
// same data and build options must give the same bits on every x86-64
// processor, so all three must print the committed hash.
//
//   tavrel_golden_bits EXPECTED_FILE            compare with the c_families line
//   tavrel_golden_bits EXPECTED_FILE --update   rewrite that line
//
// scripts/update_golden_bits.sh rewrites both lines of tests/golden_bits.txt
// (this one and the Python classes') after a deliberate change of results.
#include "tavrel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first field of this suite's line in the expected file: main compares names with it to find
// the old hash and writes it in front of the new one, so changing it orphans the committed line.
constexpr const char* key = "c_families";

// Running state over one unbroken byte stream. Neither lengths nor separators enter it, so the
// result depends on the order of the calls as much as on the values.
struct Hash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        // The XOR comes before the multiplication, and the product wraps modulo 2^64, which
        // unsigned arithmetic defines. A size of 0 leaves the value as it was.
        for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    // Takes the object's bytes, not its numeric value: 0.0 and -0.0 hash differently although they
    // compare equal, and so do NaNs with different payloads.
    void add(double v) { bytes(&v, sizeof v); }
    void add(const std::vector<double>& v) { bytes(v.data(), v.size() * sizeof(double)); }
    // Return codes are hashed beside the results, so a call that starts or stops failing changes
    // the hash even where its output stays the same.
    void status(std::int32_t s) { bytes(&s, sizeof s); }
};

// Fixed pseudo-random values (xorshift64*): the same on every machine.
struct Values {
    // Must start nonzero: the shifts and XORs map 0 to 0, and every draw would then be `low`.
    std::uint64_t state;
    // The multiplication scrambles only the output; the state advances by the three shifts alone.
    // The top 53 bits convert to double exactly and scale to a fraction in [0, 1): bits = 2^52
    // gives 0.5, so next(-2, 2) returns 0. Rounding in the last sum can still reach `high`.
    double next(double low, double high) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t bits = (state * 0x2545f4914f6cdd1dull) >> 11;
        return low + (high - low) * (static_cast<double>(bits) * 0x1p-53);
    }
    // Takes n draws from the shared stream, so changing any count shifts all data drawn after it.
    std::vector<double> many(std::size_t n, double low, double high) {
        std::vector<double> v(n);
        for (double& x : v) x = next(low, high);
        return v;
    }
};

std::vector<double> ascending(std::size_t n, double low, double high, double jitter, Values& values) {
    std::vector<double> x(n);
    const double step = (high - low) / static_cast<double>(n - 1);
    // A jitter of 0 still draws n values, so uniform and jittered grids advance the stream
    // equally.
    for (std::size_t i = 0; i < n; ++i) x[i] = low + step * static_cast<double>(i) + jitter * values.next(-step, step);
    return x;
}

// Single calls at a few queries, then the batches: 1037 unsorted queries
// (every SIMD block size and a tail), the same sorted, and the data's own x.
template <typename Handle, typename Eval, typename EvalMany>
void hash_evaluations(Hash& hash, const Handle* handle, Eval eval, EvalMany eval_many, const std::vector<double>& x,
                      double low, double high, Values& values) {
    std::vector<double> queries = values.many(1037, low, high);
    // These nine queries come back at the head of the first batch, so the single and the batch
    // path both enter the hash at the same points.
    for (std::size_t i = 0; i < 9; ++i) {
        double value = 0.0;
        hash.status(eval(handle, queries[i], &value));
        hash.add(value);
    }
    std::vector<double> sorted = queries;
    std::sort(sorted.begin(), sorted.end());
    // The queries are drawn from [low, high], which callers may set wider than the data; the last
    // batch asks exactly at the fitted points.
    const std::vector<double>* batches[] = {&queries, &sorted, &x};
    for (const std::vector<double>* batch : batches) {
        // A fresh zeroed buffer for each batch, so no result of an earlier batch can stand in for
        // a missing one.
        std::vector<double> out(batch->size());
        hash.status(eval_many(handle, batch->data(), batch->size(), out.data()));
        hash.add(out);
    }
}

// Each handle is created, fitted, evaluated and destroyed before the next. The order of the
// families is part of the result twice over: it orders the hashed bytes and decides which draws
// each family gets as queries.
void hash_point_families(Hash& hash, Values& values) {
    const std::vector<double> x = ascending(200, -3.0, 5.0, 0.3, values);
    const std::vector<double> uniform = ascending(200, -3.0, 5.0, 0.0, values);
    const std::vector<double> y = values.many(200, -2.0, 2.0);
    const std::vector<double> dy = values.many(200, -1.0, 1.0);
    // Both knot sets share the same y, so the two rounds differ in the spacing and in their
    // queries.
    for (const std::vector<double>* knots : {&x, &uniform}) {
        tavrel_linear* linear = tavrel_linear_create();
        hash.status(tavrel_linear_fit(linear, knots->data(), 200, y.data(), 200));
        // The knots span about -3 to 5, so queries from -4 to 6 also fall outside them on both
        // sides.
        hash_evaluations(hash, linear, tavrel_linear_eval, tavrel_linear_eval_many, *knots, -4.0, 6.0, values);
        tavrel_linear_destroy(linear);
        tavrel_quadratic* quadratic = tavrel_quadratic_create();
        hash.status(tavrel_quadratic_fit(quadratic, knots->data(), 200, y.data(), 200));
        hash_evaluations(hash, quadratic, tavrel_quadratic_eval, tavrel_quadratic_eval_many, *knots, -4.0, 6.0, values);
        tavrel_quadratic_destroy(quadratic);
        tavrel_cubic_spline* spline = tavrel_cubic_spline_create();
        hash.status(tavrel_cubic_spline_fit(spline, knots->data(), 200, y.data(), 200));
        hash_evaluations(hash, spline, tavrel_cubic_spline_eval, tavrel_cubic_spline_eval_many, *knots, -4.0, 6.0,
                         values);
        tavrel_cubic_spline_destroy(spline);
    }
    // The polynomial forms on fewer points. No libm here: the data must not
    // depend on the processor either.
    const std::vector<double> px = ascending(24, -2.0, 2.0, 0.2, values);
    // Reuses the first 24 values of y and dy rather than drawing new ones.
    const std::vector<double> py(y.begin(), y.begin() + 24), pdy(dy.begin(), dy.begin() + 24);
    tavrel_newton* newton = tavrel_newton_create();
    hash.status(tavrel_newton_fit(newton, px.data(), px.size(), py.data(), py.size()));
    hash_evaluations(hash, newton, tavrel_newton_eval, tavrel_newton_eval_many, px, -2.0, 2.0, values);
    tavrel_newton_destroy(newton);
    tavrel_hermite* hermite = tavrel_hermite_create();
    hash.status(tavrel_hermite_fit(hermite, px.data(), px.size(), py.data(), py.size(), pdy.data(), pdy.size()));
    hash_evaluations(hash, hermite, tavrel_hermite_eval, tavrel_hermite_eval_many, px, -2.0, 2.0, values);
    tavrel_hermite_destroy(hermite);
    tavrel_lagrange* lagrange = tavrel_lagrange_create();
    hash.status(tavrel_lagrange_fit(lagrange, px.data(), px.size(), py.data(), py.size()));
    hash_evaluations(hash, lagrange, tavrel_lagrange_eval, tavrel_lagrange_eval_many, px, -2.0, 2.0, values);
    // Second round on the same handle: y is replaced while it still holds the 24 fitted points, so
    // the lengths agree, and only then is a point added. The evaluations that follow cover the
    // state these updates leave, not that of a fresh fit.
    const std::vector<double> new_y = values.many(px.size(), -1.0, 1.0);
    hash.status(tavrel_lagrange_update_y(lagrange, new_y.data(), new_y.size()));
    hash.status(tavrel_lagrange_add_point(lagrange, 0.0123, 0.5));
    hash_evaluations(hash, lagrange, tavrel_lagrange_eval, tavrel_lagrange_eval_many, px, -2.0, 2.0, values);
    tavrel_lagrange_destroy(lagrange);
    // Back to the 200 jittered points: these fits have far more points than coefficients, 2, 4 and
    // 7 of them.
    for (std::size_t degree : {1, 3, 6}) {
        tavrel_least_squares* least_squares = tavrel_least_squares_create(degree);
        hash.status(tavrel_least_squares_fit(least_squares, x.data(), x.size(), y.data(), y.size()));
        hash_evaluations(hash, least_squares, tavrel_least_squares_eval, tavrel_least_squares_eval_many, x, -4.0, 6.0,
                         values);
        tavrel_least_squares_destroy(least_squares);
    }
}

void hash_chebyshev(Hash& hash, Values& values) {
    struct Case {
        std::size_t n;
        double x_min, x_max;
    };
    for (const Case& c : {Case{4000, -1.0, 1.0}, Case{4000, 0.5, 7.25}, Case{33, -2.0, 3.0}}) {
        std::vector<double> y(c.n);
        // Integer arithmetic up to the last step, so no libm call and no draw is involved. The
        // remainder is 0 to 976, which keeps y between 0.5 and about 1.476; j = 40 gives 1600 %
        // 977 = 623 and y = 1.123.
        for (std::size_t j = 0; j < c.n; ++j) y[j] = 0.5 + 0.001 * static_cast<double>(j * j % 977);
        // Each way draws its own queries, so the two are hashed at different points and are not
        // compared with each other.
        for (bool clenshaw : {true, false}) {
            tavrel_chebyshev* chebyshev = tavrel_chebyshev_create(c.n, c.x_min, c.x_max, clenshaw);
            hash.status(tavrel_chebyshev_fit(chebyshev, y.data(), y.size()));
            // The direct sum costs n^2 per point: fewer queries then.
            std::vector<double> queries = values.many(clenshaw ? 1037 : 21, c.x_min, c.x_max);
            double value = 0.0;
            hash.status(tavrel_chebyshev_eval(chebyshev, queries[0], &value));
            hash.add(value);
            std::vector<double> out(queries.size());
            hash.status(tavrel_chebyshev_eval_many(chebyshev, queries.data(), queries.size(), out.data()));
            hash.add(out);
            tavrel_chebyshev_destroy(chebyshev);
        }
    }
}

void hash_rbf(Hash& hash, Values& values) {
    const std::vector<double> jittered = ascending(300, 0.0, 60.0, 0.3, values);
    const std::vector<double> uniform = ascending(300, 0.0, 60.0, 0.0, values);
    const std::vector<double> y = values.many(300, -1.0, 1.0);
    // Kernels are passed as plain numbers, 0 to 4; a new one enters the hash only if this bound
    // and the one in hash_calculus are raised.
    for (std::uint32_t kernel = 0; kernel <= 4; ++kernel) {
        for (const std::vector<double>* x : {&jittered, &uniform}) {
            tavrel_rbf* rbf = tavrel_rbf_create(kernel, kernel == 0 ? 1.3 : 0.7);
            hash.status(tavrel_rbf_fit(rbf, x->data(), x->size(), y.data(), y.size()));
            // The count is asked after the fit, as the buffer has to match the fitted weights.
            std::vector<double> weights(tavrel_rbf_count(rbf));
            hash.status(tavrel_rbf_weights(rbf, weights.data(), weights.size()));
            // The weights are hashed themselves, so a change in the solve shows even where
            // rounding would hide it in the evaluated sums.
            hash.add(weights);
            hash_evaluations(hash, rbf, tavrel_rbf_eval, tavrel_rbf_eval_many, *x, -5.0, 65.0, values);
            tavrel_rbf_destroy(rbf);
        }
    }
    // One Gaussian centre at the argument where the C library's two exp
    // variants differ.
    const double centre = 0.0, one = 1.0;
    // With the centre at 0 the distance is the query itself, without rounding. The query's 17
    // significant digits pin down one double; shortening the literal could select a neighbour and
    // lose the case.
    tavrel_rbf* single = tavrel_rbf_create(0, 1.0);
    hash.status(tavrel_rbf_fit(single, &centre, 1, &one, 1));
    double value = 0.0;
    hash.status(tavrel_rbf_eval(single, 1.7779552927493658, &value));
    hash.add(value);
    tavrel_rbf_destroy(single);
}

// Derivatives of every order a family answers (and one beyond its degree)
// at unsorted queries, and the integrals from one end to sorted ones.
template <typename Handle, typename Derivative, typename Integral>
void hash_calculus_of(Hash& hash, const Handle* handle, Derivative derivative_many, Integral integral_many,
                      std::int32_t highest_order, double low, double high, Values& values) {
    const std::vector<double> queries = values.many(1037, low, high);
    std::vector<double> out(queries.size());
    // Order 0 is left to the evaluation hashes. Callers pass the highest order: 2 for the linear
    // family, 4 for the cubic spline, 5 for the least-squares fit of degree 4.
    for (std::int32_t order = 1; order <= highest_order; ++order) {
        hash.status(derivative_many(handle, queries.data(), queries.size(), order, out.data()));
        hash.add(out);
    }
    std::vector<double> sorted = queries;
    std::sort(sorted.begin(), sorted.end());
    // The lower limit is the low end of the query range, so the upper limits ascend from it and no
    // integral here runs backwards.
    hash.status(integral_many(handle, low, sorted.data(), sorted.size(), out.data()));
    hash.add(out);
}

void hash_calculus(Hash& hash, Values& values) {
    const std::vector<double> x = ascending(60, -3.0, 5.0, 0.3, values);
    const std::vector<double> y = values.many(60, -2.0, 2.0);
    // The first 16 of 60 points with a step of 8/59, about 0.136, reach from -3 to about -0.97.
    // The polynomial forms are therefore queried on [-3, -1] below, close to their own data, where
    // a high degree does not blow up.
    const std::vector<double> px(x.begin(), x.begin() + 16), py(y.begin(), y.begin() + 16);
    const std::vector<double> pdy = values.many(16, -1.0, 1.0);

    tavrel_linear* linear = tavrel_linear_create();
    hash.status(tavrel_linear_fit(linear, x.data(), x.size(), y.data(), y.size()));
    hash_calculus_of(hash, linear, tavrel_linear_derivative_many, tavrel_linear_integral_many, 2, -4.0, 6.0, values);
    tavrel_linear_destroy(linear);
    tavrel_quadratic* quadratic = tavrel_quadratic_create();
    hash.status(tavrel_quadratic_fit(quadratic, x.data(), x.size(), y.data(), y.size()));
    hash_calculus_of(hash, quadratic, tavrel_quadratic_derivative_many, tavrel_quadratic_integral_many, 3, -4.0, 6.0,
                     values);
    tavrel_quadratic_destroy(quadratic);
    tavrel_cubic_spline* spline = tavrel_cubic_spline_create();
    hash.status(tavrel_cubic_spline_fit(spline, x.data(), x.size(), y.data(), y.size()));
    hash_calculus_of(hash, spline, tavrel_cubic_spline_derivative_many, tavrel_cubic_spline_integral_many, 4, -4.0,
                     6.0, values);
    tavrel_cubic_spline_destroy(spline);
    tavrel_newton* newton = tavrel_newton_create();
    hash.status(tavrel_newton_fit(newton, px.data(), px.size(), py.data(), py.size()));
    hash_calculus_of(hash, newton, tavrel_newton_derivative_many, tavrel_newton_integral_many, 4, -3.0, -1.0, values);
    tavrel_newton_destroy(newton);
    tavrel_hermite* hermite = tavrel_hermite_create();
    hash.status(tavrel_hermite_fit(hermite, px.data(), px.size(), py.data(), py.size(), pdy.data(), pdy.size()));
    hash_calculus_of(hash, hermite, tavrel_hermite_derivative_many, tavrel_hermite_integral_many, 4, -3.0, -1.0,
                     values);
    tavrel_hermite_destroy(hermite);
    tavrel_lagrange* lagrange = tavrel_lagrange_create();
    hash.status(tavrel_lagrange_fit(lagrange, px.data(), px.size(), py.data(), py.size()));
    hash_calculus_of(hash, lagrange, tavrel_lagrange_derivative_many, tavrel_lagrange_integral_many, 4, -3.0, -1.0,
                     values);
    tavrel_lagrange_destroy(lagrange);
    tavrel_least_squares* least_squares = tavrel_least_squares_create(4);
    hash.status(tavrel_least_squares_fit(least_squares, x.data(), x.size(), y.data(), y.size()));
    hash_calculus_of(hash, least_squares, tavrel_least_squares_derivative_many, tavrel_least_squares_integral_many, 5,
                     -4.0, 6.0, values);
    tavrel_least_squares_destroy(least_squares);
    // The query range passed below equals this interval, so nothing is asked outside it.
    tavrel_chebyshev* chebyshev = tavrel_chebyshev_create(200, 0.5, 7.25, true);
    std::vector<double> cy(200);
    for (std::size_t j = 0; j < cy.size(); ++j) cy[j] = 0.5 + 0.001 * static_cast<double>(j * j % 977);
    hash.status(tavrel_chebyshev_fit(chebyshev, cy.data(), cy.size()));
    hash_calculus_of(hash, chebyshev, tavrel_chebyshev_derivative_many, tavrel_chebyshev_integral_many, 3, 0.5, 7.25,
                     values);
    tavrel_chebyshev_destroy(chebyshev);
    // Every kernel: exp, log, erf and asinh all enter. Centres spread out,
    // so that every kernel's system is well conditioned.
    std::vector<double> centres = x;
    // Stretches the centres to about -15 to 25, with gaps of at least 0.4 * 5 * 8/59, about 0.27.
    // The queries from -20 to 30 reach some 5 beyond either end.
    for (double& c : centres) c *= 5.0;
    for (std::uint32_t kernel = 0; kernel <= 4; ++kernel) {
        tavrel_rbf* rbf = tavrel_rbf_create(kernel, kernel == 0 ? 1.3 : 0.7);
        const std::int32_t fitted = tavrel_rbf_fit(rbf, centres.data(), centres.size(), y.data(), y.size());
        // A failed fit does not stop the run; its status is hashed like any other. The message
        // names the kernel, which a differing hash alone could not.
        if (fitted != 0) std::fprintf(stderr, "the RBF fit of kernel %u failed\n", static_cast<unsigned>(kernel));
        hash.status(fitted);
        hash_calculus_of(hash, rbf, tavrel_rbf_derivative_many, tavrel_rbf_integral_many, 2, -20.0, 30.0, values);
        tavrel_rbf_destroy(rbf);
    }
}

// Sixteen digits and the terminator fill the buffer. Zero padding keeps the width fixed, so hashes
// can be compared as text: 1 becomes 0000000000000001.
std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace

// Exit codes: 0 for a match or after an update, 1 for a mismatch, 2 for wrong usage. Any third
// argument other than --update is refused before anything is computed.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--update") != 0)) {
        std::fprintf(stderr, "usage: %s EXPECTED_FILE [--update]\n", argv[0]);
        return 2;
    }
    Hash hash;
    // One stream and one hash run through all four functions, so reordering them, or adding a draw
    // in one, changes the results of everything after it.
    Values values{0x9e3779b97f4a7c15ull};
    hash_point_families(hash, values);
    hash_chebyshev(hash, values);
    hash_rbf(hash, values);
    hash_calculus(hash, values);
    const std::string actual = hex(hash.value);

    // EXPECTED_FILE: one "name hash" line per suite.
    std::vector<std::string> lines;
    // Stays empty if the file cannot be read or has no line for this suite. The hash text is never
    // empty, so that counts as a mismatch and prints as (none).
    std::string expected;
    {
        // The inner scope closes the file before --update opens the same path for writing.
        std::ifstream in(argv[1]);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string name, value;
            fields >> name >> value;
            // This suite's line is kept out of `lines`, so an update replaces it instead of adding
            // a second. If the name occurs twice, the last value counts.
            if (name == key) expected = value;
            else lines.push_back(line);
        }
    }
    if (argc == 3) {
        lines.push_back(std::string(key) + " " + actual);
        // Sorting makes the file's order independent of which suite was updated last.
        std::sort(lines.begin(), lines.end());
        // Opening truncates the file; the other suites' lines survive because they were read into
        // `lines` above.
        std::ofstream out(argv[1]);
        for (const std::string& line : lines) out << line << "\n";
        std::printf("%s %s written to %s\n", key, actual.c_str(), argv[1]);
        return 0;
    }
    std::printf("%s: expected %s, got %s\n", key, expected.empty() ? "(none)" : expected.c_str(), actual.c_str());
    std::printf("%d passed, %d failed\n", actual == expected ? 1 : 0, actual == expected ? 0 : 1);
    return actual == expected ? 0 : 1;
}
