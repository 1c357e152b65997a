/* An outside C project's view of an installed tavrel: tavrel.h from the
 * installed include directory (included first, so it must stand alone) and
 * libtavrel.so, nothing else. Fits, evaluates, and then makes the calls a
 * careless caller makes, printing each status and message; caller.cpp prints
 * the same lines from C++ and the driver compares both with one expected
 * text. Exits non-zero when a status is not the one expected. */
#include "tavrel.h"
#include "tavrel.h" /* the include guard holds */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

/* Prints the status of a call, which should have been `expected`, and the
 * thread's last error, empty after a success. */
static void report(const char *what, int status, int expected) {
    char message[128];
    tavrel_last_error(message, sizeof message);
    printf("%s -> %d%s%s\n", what, status, message[0] != '\0' ? ": " : "", message);
    if (status != expected) ++failures;
}

int main(void) {
    const double x[] = {2.0, 0.0, 1.0, 3.0};
    const double y[] = {4.0, 0.0, 1.0, 9.0};
    double queries[] = {-1.0, 0.5, 2.5, 4.0};
    double values[4];
    double value = 0.0;

    tavrel_linear *linear = tavrel_linear_create();
    report("linear fit", tavrel_linear_fit(linear, x, 4, y, 4), 0);
    report("linear eval", tavrel_linear_eval(linear, 1.5, &value), 0);
    printf("linear(1.5) = %.17g\n", value);
    report("linear eval_many", tavrel_linear_eval_many(linear, queries, 4, values), 0);
    printf("linear(-1, 0.5, 2.5, 4) = %.17g %.17g %.17g %.17g\n", values[0], values[1], values[2], values[3]);
    /* In place: the queries' buffer receives the values. */
    report("linear eval_many in place", tavrel_linear_eval_many(linear, queries, 4, queries), 0);
    printf("in place = %.17g %.17g %.17g %.17g\n", queries[0], queries[1], queries[2], queries[3]);
    /* The slope and the area under the polyline. */
    report("linear derivative", tavrel_linear_derivative(linear, 1.5, 1, &value), 0);
    printf("linear'(1.5) = %.17g\n", value);
    const double limits[] = {1.0, 2.0, 3.0};
    report("linear integral_many", tavrel_linear_integral_many(linear, 0.0, limits, 3, values), 0);
    printf("integrals from 0 to 1, 2, 3 = %.17g %.17g %.17g\n", values[0], values[1], values[2]);

    /* Wrong use: each fails with status -1 and a message, never a crash. */
    const double repeated[] = {1.0, 1.0};
    report("linear fit, repeated x", tavrel_linear_fit(linear, repeated, 2, y, 2), -1);
    report("linear fit, lengths 4 and 3", tavrel_linear_fit(linear, x, 4, y, 3), -1);
    report("linear fit, null y", tavrel_linear_fit(linear, x, 4, NULL, 4), -1);
    report("linear eval, null output", tavrel_linear_eval(linear, 0.5, NULL), -1);
    report("linear derivative, order -1", tavrel_linear_derivative(linear, 0.5, -1, &value), -1);
    report("linear integral, to infinity", tavrel_linear_integral(linear, 0.0, INFINITY, &value), -1);
    report("linear eval, null handle", tavrel_linear_eval(NULL, 0.5, &value), -1);
    tavrel_linear_destroy(linear);
    tavrel_linear_destroy(NULL); /* ignored */

    /* The message's size, then a truncated copy: the accessor never writes
     * past len and always terminates. */
    size_t needed = tavrel_last_error(NULL, 0);
    char small[8];
    size_t reported = tavrel_last_error(small, sizeof small);
    printf("last error needs %zu bytes, %zu reported with 8; truncated: \"%s\"\n", needed, reported, small);

    /* A family with constructor arguments: creation can fail, giving NULL. */
    tavrel_chebyshev *chebyshev = tavrel_chebyshev_create(0, -1.0, 1.0, true);
    report("chebyshev create, 0 points", chebyshev == NULL ? -1 : 0, -1);
    chebyshev = tavrel_chebyshev_create(3, -1.0, 1.0, true);
    /* y at the nodes the handle reports (they exist before any fit), then
     * the coefficients of the fit: count sizes both buffers. */
    double nodes[3], node_values[3], coefficients[3];
    printf("chebyshev count = %zu\n", tavrel_chebyshev_count(chebyshev));
    report("chebyshev nodes", tavrel_chebyshev_nodes(chebyshev, nodes, 3), 0);
    printf("nodes = %.15g %.15g %.15g\n", nodes[0], nodes[1], nodes[2]);
    for (int i = 0; i < 3; ++i) node_values[i] = nodes[i] * nodes[i];
    report("chebyshev fit", tavrel_chebyshev_fit(chebyshev, node_values, 3), 0);
    report("chebyshev coefficients", tavrel_chebyshev_coefficients(chebyshev, coefficients, 3), 0);
    printf("coefficients = %.15g %.15g %.15g\n", coefficients[0], coefficients[1], coefficients[2]);
    report("chebyshev coefficients, buffer of 2", tavrel_chebyshev_coefficients(chebyshev, coefficients, 2), -1);
    report("chebyshev eval outside", tavrel_chebyshev_eval(chebyshev, 2.0, &value), -1);
    report("chebyshev fit, 2 values for 3 nodes", tavrel_chebyshev_fit(chebyshev, node_values, 2), -1);
    tavrel_chebyshev_destroy(chebyshev);

    tavrel_rbf *rbf = tavrel_rbf_create(7, 1.0);
    report("rbf create, kernel 7", rbf == NULL ? -1 : 0, -1);

    /* Every create clears the message; the family aliases read the same one. */
    tavrel_newton *newton = tavrel_newton_create();
    printf("after create: %zu\n", tavrel_newton_last_error(NULL, 0));
    tavrel_newton_destroy(newton);

    if (failures != 0) fprintf(stderr, "%d unexpected status(es)\n", failures);
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
