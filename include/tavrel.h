/*
 * tavrel: one-dimensional interpolation, C interface.
 *
 * Every method is a family of functions on an opaque handle:
 *
 *     tavrel_linear *h = tavrel_linear_create();
 *     if (tavrel_linear_fit(h, x, n, y, n) != 0) { ... tavrel_last_error(buf, sizeof buf) ... }
 *     tavrel_linear_eval(h, 0.5, &value);
 *     tavrel_linear_eval_many(h, queries, m, results);
 *     tavrel_linear_destroy(h);
 *
 * Functions that can fail return 0 on success and -1 on failure. After a
 * failure, tavrel_last_error copies the calling thread's message out; every
 * create and every successful fit or evaluation clears it. Messages are per
 * thread and must be read on the thread that failed.
 *
 * A fitted handle may be evaluated from several threads at once; fit and
 * destroy need the handle to themselves.
 */
#ifndef TAVREL_H
#define TAVREL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TAVREL_API __attribute__((visibility("default")))
#else
#define TAVREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Copies the calling thread's last error message into dst (at most len - 1
 * bytes and a terminating NUL; nothing when dst is NULL or len is 0) and
 * returns the buffer size the whole message needs, its length plus one.
 * Reading does not clear the message. The tavrel_<kind>_last_error names are
 * this same function.
 */
TAVREL_API size_t tavrel_last_error(char *dst, size_t len);

/* ---- piecewise linear ----------------------------------------------------
 * Points in any order (sorted by x on fit), distinct x, no NaN in x.
 * Queries outside the data take the nearest end value.
 */
typedef struct tavrel_linear tavrel_linear;

TAVREL_API tavrel_linear *tavrel_linear_create(void);
TAVREL_API void tavrel_linear_destroy(tavrel_linear *handle);
TAVREL_API int32_t tavrel_linear_fit(tavrel_linear *handle, const double *x_ptr, size_t x_len,
                                     const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_linear_eval(const tavrel_linear *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_linear_eval_many(const tavrel_linear *handle, const double *x_ptr, size_t n,
                                           double *out_ptr);
TAVREL_API size_t tavrel_linear_last_error(char *dst, size_t len);

/* ---- Chebyshev -------------------------------------------------------------
 * n_points nodes on [x_min, x_max], fixed at create (node 0 nearest x_max,
 * decreasing); fit takes one y value per node. Evaluation refuses points
 * outside [x_min, x_max] (NaN gives NaN). create returns NULL, with the
 * reason in the last error, for n_points = 0, x_min >= x_max, non-finite
 * bounds, or an interval too wide or too narrow to map onto [-1, 1] without
 * overflow. eval_many fails on an
 * unfitted handle even for n = 0; when it fails on a point outside the
 * interval, outputs before that point may already be written.
 */
typedef struct tavrel_chebyshev tavrel_chebyshev;

TAVREL_API tavrel_chebyshev *tavrel_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                     bool use_clenshaw);
TAVREL_API void tavrel_chebyshev_destroy(tavrel_chebyshev *handle);
TAVREL_API int32_t tavrel_chebyshev_fit(tavrel_chebyshev *handle, const double *y_ptr, size_t n);
TAVREL_API int32_t tavrel_chebyshev_eval(const tavrel_chebyshev *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_chebyshev_eval_many(const tavrel_chebyshev *handle, const double *x_ptr, size_t n,
                                              double *out_ptr);

/* The message accessor under each family's name. */
TAVREL_API size_t tavrel_newton_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_lagrange_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_hermite_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_chebyshev_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_quadratic_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_cubic_spline_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_least_squares_last_error(char *dst, size_t len);
TAVREL_API size_t tavrel_rbf_last_error(char *dst, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* TAVREL_H */
