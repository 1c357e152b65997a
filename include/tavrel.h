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

/* ---- piecewise quadratic -------------------------------------------------
 * At least 3 points, x strictly increasing (never reordered), no NaN in x.
 * Each query takes the parabola through three neighbouring points, the one
 * centred on the left end of its interval; outside the data the end
 * parabolas extrapolate. Every data point comes back exactly.
 */
typedef struct tavrel_quadratic tavrel_quadratic;

TAVREL_API tavrel_quadratic *tavrel_quadratic_create(void);
TAVREL_API void tavrel_quadratic_destroy(tavrel_quadratic *handle);
TAVREL_API int32_t tavrel_quadratic_fit(tavrel_quadratic *handle, const double *x_ptr, size_t x_len,
                                        const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_quadratic_eval(const tavrel_quadratic *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_quadratic_eval_many(const tavrel_quadratic *handle, const double *x_ptr, size_t n,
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
