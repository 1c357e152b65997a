/* A plain C caller of the linear and Lagrange families: the header must
 * compile as C11 and the shared library must be usable without any C++ on the
 * caller's side. Returns non-zero after the checks if any mismatched. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavrel.h"

static int failures = 0;

static void check(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "mismatch: %s\n", what);
        ++failures;
    }
}

/* |a - b| <= tolerance, without libm: the caller links only tavrel. */
static int near(double a, double b, double tolerance) { return a - b <= tolerance && b - a <= tolerance; }

/* The parabola 1 + x + x^2 through three points, in the order given; the
 * values on the nodes come back exactly, the others to rounding. */
static void check_lagrange(void) {
    const double x[] = {0.0, 1.0, 2.0};
    const double y[] = {1.0, 3.0, 7.0};
    const double queries[] = {2.0, 0.5, 0.0, 3.0};
    const double expected[] = {7.0, 1.75, 1.0, 13.0};
    enum { query_count = sizeof queries / sizeof queries[0] };

    tavrel_lagrange *handle = tavrel_lagrange_create();
    check(handle != NULL, "lagrange create returns a handle");
    if (handle == NULL) return;
    check(tavrel_lagrange_fit(handle, x, 3, y, 3) == 0, "lagrange fit succeeds");

    double value = -1.0;
    check(tavrel_lagrange_eval(handle, 1.0, &value) == 0 && value == 3.0, "lagrange eval at a node");
    double values[query_count];
    check(tavrel_lagrange_eval_many(handle, queries, query_count, values) == 0, "lagrange eval_many succeeds");
    for (int i = 0; i < query_count; ++i) {
        check(near(values[i], expected[i], 1e-13), "lagrange eval_many value");
    }

    const double doubled[] = {2.0, 6.0, 14.0};
    check(tavrel_lagrange_update_y(handle, doubled, 3) == 0, "lagrange update_y succeeds");
    check(tavrel_lagrange_eval(handle, 2.0, &value) == 0 && value == 14.0, "update_y changes the values");
    check(tavrel_lagrange_add_point(handle, 3.0, 26.0) == 0, "lagrange add_point succeeds");
    check(tavrel_lagrange_eval(handle, 4.0, &value) == 0 && near(value, 42.0, 1e-12), "the added point counts");

    /* A repeated point is refused; the message names it in plain decimals. */
    check(tavrel_lagrange_add_point(handle, 0.5e-16, 1.0) == -1, "lagrange add_point of a duplicate fails");
    char message[64];
    const char *text = "x_new 0.00000000000000005 already exists";
    check(tavrel_lagrange_last_error(message, sizeof message) == strlen(text) + 1, "size of the message");
    check(strcmp(message, text) == 0, "lagrange message text");
    check(tavrel_lagrange_update_y(handle, doubled, 3) == -1, "update_y of the wrong length fails");
    tavrel_last_error(message, sizeof message);
    check(strcmp(message, "New y must have the same length as x") == 0, "update_y message text");

    tavrel_lagrange_destroy(handle);
    tavrel_lagrange_destroy(NULL);
}

int main(void) {
    /* Unsorted points on y = 10 x. */
    const double x[] = {2.0, 0.0, 1.0};
    const double y[] = {20.0, 0.0, 10.0};
    const double queries[] = {-1.0, 0.5, 1.0, 1.75, 3.0};
    const double expected[] = {0.0, 5.0, 10.0, 17.5, 20.0};
    enum { query_count = sizeof queries / sizeof queries[0] };

    tavrel_linear *handle = tavrel_linear_create();
    check(handle != NULL, "create returns a handle");
    if (handle == NULL) return 1;
    check(tavrel_last_error(NULL, 0) == 1, "create clears the last error");

    check(tavrel_linear_fit(handle, x, 3, y, 3) == 0, "fit succeeds");

    double value = -1.0;
    check(tavrel_linear_eval(handle, 0.5, &value) == 0, "eval succeeds");
    check(value == 5.0, "eval at 0.5 gives 5");

    double values[query_count];
    check(tavrel_linear_eval_many(handle, queries, query_count, values) == 0, "eval_many succeeds");
    for (int i = 0; i < query_count; ++i) check(values[i] == expected[i], "eval_many value");

    /* A failing fit: read the message by asking for its size first. */
    const double repeated[] = {1.0, 1.0};
    check(tavrel_linear_fit(handle, repeated, 2, y, 2) == -1, "fit with repeated x fails");
    const size_t needed = tavrel_last_error(NULL, 0);
    const char *text = "x values must be distinct";
    check(needed == strlen(text) + 1, "size of the message");
    char *message = malloc(needed);
    if (message != NULL) {
        check(tavrel_last_error(message, needed) == needed, "copy returns the same size");
        check(strcmp(message, text) == 0, "message text");
        free(message);
    } else {
        check(0, "allocation");
    }
    check(tavrel_rbf_last_error(NULL, 0) == needed, "same message under another family's name");

    /* The failed fit kept the previous points. */
    check(tavrel_linear_eval(handle, 1.75, &value) == 0 && value == 17.5, "previous fit kept");
    check(tavrel_last_error(NULL, 0) == 1, "success clears the last error");

    tavrel_linear_destroy(handle);
    tavrel_linear_destroy(NULL);

    check_lagrange();

    if (failures == 0) puts("c_caller: all checks passed");
    return failures == 0 ? 0 : 1;
}
