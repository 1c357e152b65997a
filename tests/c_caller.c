/* A plain C caller of the linear family: the header must compile as C11 and
 * the shared library must be usable without any C++ on the caller's side.
 * Returns non-zero on the first mismatch. */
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

    if (failures == 0) puts("c_caller: all checks passed");
    return failures == 0 ? 0 : 1;
}
