/* Fits a linear interpolator to a few unsorted points and evaluates it. */
#include <stdio.h>
#include <stdlib.h>

#include "tavrel.h"

/* Takes one handle through create, fit, evaluation, a failing second fit and destroy, reading
   error text once into a fixed buffer and once into one sized on demand. */
int main(void) {
    const double x[] = {2.0, 0.0, 1.0, 3.0};
    const double y[] = {4.0, 0.0, 1.0, 9.0};
    const double queries[] = {-1.0, 0.5, 1.0, 1.75, 2.5, 4.0};
    /* Enumerators are constant expressions in C, so values below is an ordinary array, not a
       variable-length one. */
    enum { point_count = sizeof x / sizeof x[0], query_count = sizeof queries / sizeof queries[0] };

    tavrel_linear *interpolator = tavrel_linear_create();
    if (tavrel_linear_fit(interpolator, x, point_count, y, point_count) != 0) {
        char message[256];
        tavrel_last_error(message, sizeof message);
        fprintf(stderr, "fit failed: %s\n", message);
        tavrel_linear_destroy(interpolator);
        return EXIT_FAILURE;
    }

    double values[query_count];
    tavrel_linear_eval_many(interpolator, queries, query_count, values);
    printf("piecewise linear through (0,0) (1,1) (2,4) (3,9)\n");
    printf("%8s  %8s\n", "x", "value");
    /* For example, 1.75 lies between (1,1) and (2,4), giving 1 + 0.75 * 3 = 3.25. */
    for (int i = 0; i < query_count; ++i) printf("%8.3f  %8.3f\n", queries[i], values[i]);

    /* A failing call leaves its reason in the thread's last error. */
    const double repeated[] = {1.0, 1.0};
    if (tavrel_linear_fit(interpolator, repeated, 2, y, 2) != 0) {
        /* A null buffer of size 0 asks for the size needed, terminator included. */
        size_t needed = tavrel_last_error(NULL, 0);
        char *message = malloc(needed);
        if (message != NULL) {
            tavrel_last_error(message, needed);
            printf("fit with repeated x: %s\n", message);
            free(message);
        }
    }
    tavrel_linear_destroy(interpolator);
    return EXIT_SUCCESS;
}
