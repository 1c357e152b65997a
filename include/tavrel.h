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
 *
 * eval_many reads n queries from x_ptr and writes n results to out_ptr. The
 * two may be the same buffer (evaluation in place) or overlap in any way:
 * the results are those of separate buffers.
 *
 * Every family also differentiates and integrates its interpolant:
 * tavrel_<kind>_derivative(h, x, order, &value) gives the order-th derivative
 * at x (order 0 is eval to the bit; orders beyond the degree give 0; a
 * negative order fails), tavrel_<kind>_integral(h, a, b, &value) the
 * integral from a to b (b < a gives the negated integral; both limits must be
 * finite), and their _many forms take n queries or upper limits like
 * eval_many, with the same freedom to overlap. Each batch result equals its
 * single call to the bit. Where the interpolant has a kink (a knot of the
 * piecewise methods), a derivative takes the piece on the knot's right.
 *
 * What a family reports as an array (weights, nodes, coefficients) comes in
 * two calls: tavrel_<kind>_count returns its length, 0 for NULL, never fails
 * and leaves the last error alone (as do segment_count and degree, the sizes
 * some families report); the copy takes a buffer of exactly that many
 * doubles and fails, writing nothing, on a NULL handle, a NULL out_ptr
 * ("out_ptr must be non-null"), an unfitted handle (except Chebyshev nodes)
 * or any other n ("{name} and output must have the same length ({count} vs
 * {n})").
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
 * Queries outside the data take the nearest end value. The derivative is the
 * slope of the segment on the right of x (0 outside the data and at the last
 * knot, where the polyline is constant).
 */
typedef struct tavrel_linear tavrel_linear;

TAVREL_API tavrel_linear *tavrel_linear_create(void);
TAVREL_API void tavrel_linear_destroy(tavrel_linear *handle);
TAVREL_API int32_t tavrel_linear_fit(tavrel_linear *handle, const double *x_ptr, size_t x_len,
                                     const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_linear_eval(const tavrel_linear *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_linear_eval_many(const tavrel_linear *handle, const double *x_ptr, size_t n,
                                           double *out_ptr);
TAVREL_API int32_t tavrel_linear_derivative(const tavrel_linear *handle, double x, int32_t order, double *out_value);
TAVREL_API int32_t tavrel_linear_derivative_many(const tavrel_linear *handle, const double *x_ptr, size_t n,
                                                 int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_linear_integral(const tavrel_linear *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_linear_integral_many(const tavrel_linear *handle, double a, const double *b_ptr, size_t n,
                                               double *out_ptr);
TAVREL_API size_t tavrel_linear_last_error(char *dst, size_t len);

/* ---- Lagrange, barycentric form -------------------------------------------
 * One polynomial through all points, kept in the order given. fit refuses a
 * repeated x ("x values must be distinct"). Queries outside the data are
 * extrapolated; a query equal to a node gives that node's y. update_y
 * replaces every y at the kept nodes (n must equal the number of points);
 * add_point appends one point and fails when x_new lies within
 * 2^-52 * min(1, largest |x|) of a stored x. Both cost O(n).
 */
typedef struct tavrel_lagrange tavrel_lagrange;

TAVREL_API tavrel_lagrange *tavrel_lagrange_create(void);
TAVREL_API void tavrel_lagrange_destroy(tavrel_lagrange *handle);
TAVREL_API int32_t tavrel_lagrange_fit(tavrel_lagrange *handle, const double *x_ptr, size_t x_len,
                                       const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_lagrange_eval(const tavrel_lagrange *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_lagrange_eval_many(const tavrel_lagrange *handle, const double *x_ptr, size_t n,
                                             double *out_ptr);
TAVREL_API int32_t tavrel_lagrange_derivative(const tavrel_lagrange *handle, double x, int32_t order,
                                              double *out_value);
TAVREL_API int32_t tavrel_lagrange_derivative_many(const tavrel_lagrange *handle, const double *x_ptr, size_t n,
                                                   int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_lagrange_integral(const tavrel_lagrange *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_lagrange_integral_many(const tavrel_lagrange *handle, double a, const double *b_ptr, size_t n,
                                                 double *out_ptr);
TAVREL_API int32_t tavrel_lagrange_update_y(tavrel_lagrange *handle, const double *y_ptr, size_t n);
TAVREL_API int32_t tavrel_lagrange_add_point(tavrel_lagrange *handle, double x_new, double y_new);
/* ---- Newton divided differences --------------------------------------------
 * One polynomial of degree at most n - 1 through all n points, x in any
 * order. fit refuses a repeated x ("x values must be distinct"). Queries
 * outside the data are extrapolated by the same polynomial.
 * count gives the number of coefficients (one per point; 0 unfitted or for
 * NULL); coefficients copies the divided differences f[x0], f[x0,x1], ...
 * (the i-th multiplies (x - x0)...(x - x(i-1))) into a buffer of exactly
 * count entries.
 * derivative gives 0 from order n on; order n - 1, a constant, is given for
 * a NaN x too.
 */
typedef struct tavrel_newton tavrel_newton;

TAVREL_API tavrel_newton *tavrel_newton_create(void);
TAVREL_API void tavrel_newton_destroy(tavrel_newton *handle);
TAVREL_API int32_t tavrel_newton_fit(tavrel_newton *handle, const double *x_ptr, size_t x_len,
                                     const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_newton_eval(const tavrel_newton *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_newton_eval_many(const tavrel_newton *handle, const double *x_ptr, size_t n,
                                           double *out_ptr);
TAVREL_API int32_t tavrel_newton_derivative(const tavrel_newton *handle, double x, int32_t order, double *out_value);
TAVREL_API int32_t tavrel_newton_derivative_many(const tavrel_newton *handle, const double *x_ptr, size_t n,
                                                 int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_newton_integral(const tavrel_newton *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_newton_integral_many(const tavrel_newton *handle, double a, const double *b_ptr, size_t n,
                                               double *out_ptr);
TAVREL_API size_t tavrel_newton_count(const tavrel_newton *handle);
TAVREL_API int32_t tavrel_newton_coefficients(const tavrel_newton *handle, double *out_ptr, size_t n);
/* ---- Hermite ---------------------------------------------------------------
 * A value y and a first derivative dy at each x: the polynomial of degree at
 * most 2n - 1 matching them all. x in any order; fit refuses a repeated x
 * ("x values must be distinct"). No range check: outside the data it
 * extrapolates.
 * fit fails with "out of memory" when its arrays cannot be allocated.
 * count gives the number of coefficients, 2n for n points (0 unfitted or for
 * NULL); coefficients copies the divided differences over the doubled nodes
 * x0, x0, x1, x1, ... into a buffer of exactly count entries.
 * derivative gives 0 from order 2n on; order 2n - 1, a constant, is given
 * for a NaN x too.
 */
typedef struct tavrel_hermite tavrel_hermite;

TAVREL_API tavrel_hermite *tavrel_hermite_create(void);
TAVREL_API void tavrel_hermite_destroy(tavrel_hermite *handle);
TAVREL_API int32_t tavrel_hermite_fit(tavrel_hermite *handle, const double *x_ptr, size_t x_len,
                                      const double *y_ptr, size_t y_len, const double *dy_ptr, size_t dy_len);
TAVREL_API int32_t tavrel_hermite_eval(const tavrel_hermite *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_hermite_eval_many(const tavrel_hermite *handle, const double *x_ptr, size_t n,
                                            double *out_ptr);
TAVREL_API int32_t tavrel_hermite_derivative(const tavrel_hermite *handle, double x, int32_t order, double *out_value);
TAVREL_API int32_t tavrel_hermite_derivative_many(const tavrel_hermite *handle, const double *x_ptr, size_t n,
                                                  int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_hermite_integral(const tavrel_hermite *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_hermite_integral_many(const tavrel_hermite *handle, double a, const double *b_ptr, size_t n,
                                                double *out_ptr);
TAVREL_API size_t tavrel_hermite_count(const tavrel_hermite *handle);
TAVREL_API int32_t tavrel_hermite_coefficients(const tavrel_hermite *handle, double *out_ptr, size_t n);
/* ---- least-squares polynomial ---------------------------------------------
 * One polynomial of the degree given at create, fitted to all points in the
 * least-squares sense (x in any order, repeats allowed; more points than the
 * degree). Evaluated anywhere, no range check. degree gives the degree (0
 * for NULL); count the number of coefficients, degree + 1 once fitted (0
 * unfitted or for NULL); coefficients copies them in ascending powers of x,
 * constant term first, into a buffer of exactly count entries. r_squared
 * writes R^2 = 1 - ss_res / ss_tot over the fitted points (1 when the y are
 * all equal).
 */
typedef struct tavrel_least_squares tavrel_least_squares;

TAVREL_API tavrel_least_squares *tavrel_least_squares_create(size_t degree);
TAVREL_API void tavrel_least_squares_destroy(tavrel_least_squares *handle);
TAVREL_API int32_t tavrel_least_squares_fit(tavrel_least_squares *handle, const double *x_ptr, size_t x_len,
                                            const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_least_squares_eval(const tavrel_least_squares *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_least_squares_eval_many(const tavrel_least_squares *handle, const double *x_ptr,
                                                  size_t n, double *out_ptr);
TAVREL_API int32_t tavrel_least_squares_derivative(const tavrel_least_squares *handle, double x, int32_t order,
                                                   double *out_value);
TAVREL_API int32_t tavrel_least_squares_derivative_many(const tavrel_least_squares *handle, const double *x_ptr,
                                                        size_t n, int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_least_squares_integral(const tavrel_least_squares *handle, double a, double b,
                                                 double *out_value);
TAVREL_API int32_t tavrel_least_squares_integral_many(const tavrel_least_squares *handle, double a, const double *b_ptr,
                                                      size_t n, double *out_ptr);
TAVREL_API size_t tavrel_least_squares_degree(const tavrel_least_squares *handle);
TAVREL_API size_t tavrel_least_squares_count(const tavrel_least_squares *handle);
TAVREL_API int32_t tavrel_least_squares_coefficients(const tavrel_least_squares *handle, double *out_ptr, size_t n);
TAVREL_API int32_t tavrel_least_squares_r_squared(const tavrel_least_squares *handle, double *out_value);
/* ---- Chebyshev -------------------------------------------------------------
 * n_points nodes on [x_min, x_max], fixed at create (node 0 nearest x_max,
 * decreasing); fit takes one y value per node. Evaluation refuses points
 * outside [x_min, x_max] (NaN gives NaN). create returns NULL, with the
 * reason in the last error, for n_points = 0, x_min >= x_max, non-finite
 * bounds, or an interval too wide or too narrow to map onto [-1, 1] without
 * overflow. eval_many fails on an unfitted handle even for n = 0; when it
 * fails on a point outside the interval, outputs before that point may
 * already be written. count gives n_points (0 for NULL); nodes copies the
 * nodes, fitted or not, into a buffer of exactly count entries: y computed
 * at these, not at a formula of one's own (which may differ in the last
 * bit), fits what the Python class's fit_function fits. coefficients copies
 * the Chebyshev series coefficients c0 ... c(n-1) of a fitted handle.
 * derivative and integral refuse queries and limits outside [x_min, x_max]
 * likewise; their batches check every point first and write nothing when
 * one is outside.
 */
typedef struct tavrel_chebyshev tavrel_chebyshev;

TAVREL_API tavrel_chebyshev *tavrel_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                     bool use_clenshaw);
TAVREL_API void tavrel_chebyshev_destroy(tavrel_chebyshev *handle);
TAVREL_API int32_t tavrel_chebyshev_fit(tavrel_chebyshev *handle, const double *y_ptr, size_t n);
TAVREL_API int32_t tavrel_chebyshev_eval(const tavrel_chebyshev *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_chebyshev_eval_many(const tavrel_chebyshev *handle, const double *x_ptr, size_t n,
                                              double *out_ptr);
TAVREL_API int32_t tavrel_chebyshev_derivative(const tavrel_chebyshev *handle, double x, int32_t order,
                                               double *out_value);
TAVREL_API int32_t tavrel_chebyshev_derivative_many(const tavrel_chebyshev *handle, const double *x_ptr, size_t n,
                                                    int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_chebyshev_integral(const tavrel_chebyshev *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_chebyshev_integral_many(const tavrel_chebyshev *handle, double a, const double *b_ptr,
                                                  size_t n, double *out_ptr);
TAVREL_API size_t tavrel_chebyshev_count(const tavrel_chebyshev *handle);
TAVREL_API int32_t tavrel_chebyshev_nodes(const tavrel_chebyshev *handle, double *out_ptr, size_t n);
TAVREL_API int32_t tavrel_chebyshev_coefficients(const tavrel_chebyshev *handle, double *out_ptr, size_t n);
/* ---- cubic spline (not-a-knot) --------------------------------------------
 * At least 2 points, x strictly increasing (no NaN). Two points give the
 * line, three the parabola through them. Queries outside the data are
 * extrapolated by the end cubics; a NaN query gives NaN. segment_count gives
 * the number of cubic pieces, one fewer than the points (0 unfitted or for
 * NULL).
 */
typedef struct tavrel_cubic_spline tavrel_cubic_spline;

TAVREL_API tavrel_cubic_spline *tavrel_cubic_spline_create(void);
TAVREL_API void tavrel_cubic_spline_destroy(tavrel_cubic_spline *handle);
TAVREL_API int32_t tavrel_cubic_spline_fit(tavrel_cubic_spline *handle, const double *x_ptr, size_t x_len,
                                           const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_cubic_spline_eval(const tavrel_cubic_spline *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_cubic_spline_eval_many(const tavrel_cubic_spline *handle, const double *x_ptr, size_t n,
                                                 double *out_ptr);
TAVREL_API int32_t tavrel_cubic_spline_derivative(const tavrel_cubic_spline *handle, double x, int32_t order,
                                                  double *out_value);
TAVREL_API int32_t tavrel_cubic_spline_derivative_many(const tavrel_cubic_spline *handle, const double *x_ptr, size_t n,
                                                       int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_cubic_spline_integral(const tavrel_cubic_spline *handle, double a, double b,
                                                double *out_value);
TAVREL_API int32_t tavrel_cubic_spline_integral_many(const tavrel_cubic_spline *handle, double a, const double *b_ptr,
                                                     size_t n, double *out_ptr);
TAVREL_API size_t tavrel_cubic_spline_segment_count(const tavrel_cubic_spline *handle);
/* ---- piecewise quadratic -------------------------------------------------
 * At least 3 points, x strictly increasing (never reordered), no NaN in x.
 * Each query takes the parabola through three neighbouring points, the one
 * centred on the left end of its interval; outside the data the end
 * parabolas extrapolate. Every data point comes back exactly. Derivatives
 * and integrals are those of the same parabolas, so a knot takes the slope of
 * the parabola centred on it.
 */
typedef struct tavrel_quadratic tavrel_quadratic;

TAVREL_API tavrel_quadratic *tavrel_quadratic_create(void);
TAVREL_API void tavrel_quadratic_destroy(tavrel_quadratic *handle);
TAVREL_API int32_t tavrel_quadratic_fit(tavrel_quadratic *handle, const double *x_ptr, size_t x_len,
                                        const double *y_ptr, size_t y_len);
TAVREL_API int32_t tavrel_quadratic_eval(const tavrel_quadratic *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_quadratic_eval_many(const tavrel_quadratic *handle, const double *x_ptr, size_t n,
                                              double *out_ptr);
TAVREL_API int32_t tavrel_quadratic_derivative(const tavrel_quadratic *handle, double x, int32_t order,
                                               double *out_value);
TAVREL_API int32_t tavrel_quadratic_derivative_many(const tavrel_quadratic *handle, const double *x_ptr, size_t n,
                                                    int32_t order, double *out_ptr);
TAVREL_API int32_t tavrel_quadratic_integral(const tavrel_quadratic *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_quadratic_integral_many(const tavrel_quadratic *handle, double a, const double *b_ptr,
                                                  size_t n, double *out_ptr);

/* ---- radial basis functions ----------------------------------------------
 * kernel_id: 0 gaussian, 1 multiquadric, 2 inverse multiquadric, 3 thin plate
 * spline, 4 linear; epsilon scales the first three and must be > 0 (NaN and
 * +inf are accepted). create returns NULL, with the reason in the last error,
 * for an id above 4 (tested first) or epsilon <= 0. fit takes distinct x in
 * any order (no NaN) and solves the dense n x n system; a singular system
 * fails with "Singular matrix near pivot {k}". count gives the number of
 * centres (0 unfitted or for NULL); weights copies one weight per centre, in
 * the order of the fitted x, into a buffer of exactly count entries.
 * derivative takes orders 0, 1 and 2 only (3 and more fail with "RBF
 * derivatives are available for orders 0, 1 and 2, got {order}"); at a
 * centre the linear kernel gives the slope on its right and the thin plate
 * spline's second derivative is -inf times the sign of that centre's weight.
 */
typedef struct tavrel_rbf tavrel_rbf;

TAVREL_API tavrel_rbf *tavrel_rbf_create(uint32_t kernel_id, double epsilon);
TAVREL_API void tavrel_rbf_destroy(tavrel_rbf *handle);
TAVREL_API int32_t tavrel_rbf_fit(tavrel_rbf *handle, const double *x_ptr, size_t x_len, const double *y_ptr,
                                  size_t y_len);
TAVREL_API int32_t tavrel_rbf_eval(const tavrel_rbf *handle, double x, double *out_value);
TAVREL_API int32_t tavrel_rbf_eval_many(const tavrel_rbf *handle, const double *x_ptr, size_t n, double *out_ptr);
TAVREL_API int32_t tavrel_rbf_derivative(const tavrel_rbf *handle, double x, int32_t order, double *out_value);
TAVREL_API int32_t tavrel_rbf_derivative_many(const tavrel_rbf *handle, const double *x_ptr, size_t n, int32_t order,
                                              double *out_ptr);
TAVREL_API int32_t tavrel_rbf_integral(const tavrel_rbf *handle, double a, double b, double *out_value);
TAVREL_API int32_t tavrel_rbf_integral_many(const tavrel_rbf *handle, double a, const double *b_ptr, size_t n,
                                            double *out_ptr);
TAVREL_API size_t tavrel_rbf_count(const tavrel_rbf *handle);
TAVREL_API int32_t tavrel_rbf_weights(const tavrel_rbf *handle, double *out_ptr, size_t n);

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
