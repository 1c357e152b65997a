// CubicSplineInterpolator: the Python face of CubicSplineCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/cubic_spline_core.hpp"
#include "core/number_format.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type CubicSplineInterpolator around CubicSplineCore. The struct names the core
// and carries its constants, and the binding templates take it as a parameter to make fit,
// derivative, integral and the pickling entries; num_segments and repr are written by hand. Both
// of these check fitted() before they ask the core about its knots or segments. Functions and doc
// strings meet in the methods table, and the spec at the end ties the table, repr and class text
// together.
struct CubicSplineClass {
    using Core = CubicSplineCore;
    static constexpr const char* name = "CubicSplineInterpolator";
    static constexpr int fit_order = 1;  // the tridiagonal solve
};

// The empty name list means the call takes no arguments, so the lambda leaves its argument pointer
// unnamed. The count is one less than the number of points: 4 knots give 3, and 2 points, the
// fewest fit takes, give 1. Without a fit the call raises an error with the fit hint rather than
// returning 0.
PyObject* num_segments(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"CubicSplineInterpolator.num_segments", {}};
    return run_method<CubicSplineCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const CubicSplineCore& core, PyObject**) -> PyObject* {
            if (!core.fitted()) return raise_core_failure(to_message(errors::not_fitted(errors::fit_xy_hint)));
            return PyLong_FromSize_t(core.segment_count());
        });
}

PyObject* repr(PyObject* self) {
    // The return type is spelled out because one branch returns a string literal and the other a
    // std::string, which deduction would reject as conflicting.
    return represent<CubicSplineCore>(self, [](const CubicSplineCore& core) -> std::string {
        if (!core.fitted()) return "CubicSplineInterpolator(not fitted)";
        return "CubicSplineInterpolator(fitted with " + std::to_string(core.knot_count()) + " points, " +
               std::to_string(core.segment_count()) + " segments, x range: [" + format_fixed(core.first_knot(), 2) +
               ", " + format_fixed(core.last_knot(), 2) + "])";
    });
}

// CPython takes the text up to the two dashes and the blank line as the signature and shows the
// rest as the doc. The name before the parenthesis must equal the type's name, or the signature is
// not recognised. The superscript two has to reach Python as UTF-8.
constexpr const char* class_doc =
    "CubicSplineInterpolator()\n"
    "--\n"
    "\n"
    "Not-a-Knot Cubic Spline Interpolator\n"
    "\n"
    "A stateful interpolator that pre-computes cubic spline segments\n"
    "for smooth C\u00b2 continuous interpolation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `segments` - Pre-computed cubic polynomial segments\n"
    "* `fitted` - Whether the interpolator has been fitted";

constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes the not-a-knot cubic spline segments. Not-a-knot conditions\n"
    "are used: third derivative is also continuous at the second and the\n"
    "next-to-last points.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points (must be strictly increasing)\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths\n"
    "    If fewer than 2 data points are provided\n"
    "    If x values are not strictly increasing\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The spline segments are computed using the Thomas algorithm to solve\n"
    "the tridiagonal system for second derivatives, which is O(n) efficient.";

constexpr const char* num_segments_doc =
    "num_segments($self)\n"
    "--\n"
    "\n"
    "Get the number of spline segments\n"
    "\n"
    "Returns\n"
    "-------\n"
    "int\n"
    "    Number of cubic polynomial segments (n_points - 1)\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted";

// The example data are x cubed at four knots, where the not-a-knot conditions leave a single
// cubic, so the spline is x cubed itself. Its slope at 1.5 is 3 * 2.25 = 6.75, and its third
// derivative is 6 even at 4.0, past the last knot.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Evaluate a derivative of the spline\n"
    "\n"
    "Differentiates the cubic that gives the value at x: the first\n"
    "derivative is continuous everywhere, the second too, and the third\n"
    "is constant on each interval; at a knot it is that of the interval on\n"
    "the right (the last knot belongs to the last interval). Outside the\n"
    "data the end cubics are differentiated, as they extrapolate the\n"
    "values. Orders above 3 give 0; order 0 gives the values of\n"
    "``__call__`` to the bit.\n"
    "\n"
    TAVREL_DERIVATIVE_PARAMETERS_DOC
    "Returns\n"
    "-------\n"
    "float, ndarray or list of float\n"
    "    The derivative at x, shaped as ``__call__`` shapes its values (NaN\n"
    "    for a NaN point)\n"
    "\n"
    TAVREL_DERIVATIVE_RAISES_DOC
    "Examples\n"
    "--------\n"
    ">>> spline = CubicSplineInterpolator()\n"
    ">>> spline.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0])\n"
    ">>> spline.derivative(1.5)\n"
    "6.75\n"
    ">>> spline.derivative(4.0, order=3)\n"
    "6.0";

// For the same x cubed data the integral from 0 to b is b^4 / 4, so b = 1, 2, 3 give 0.25, 4 and
// 20.25.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Integrate the spline from a to b\n"
    "\n"
    "Integrates the cubics exactly: whole intervals from a table of their\n"
    "integrals built at fit, the partial intervals at either end directly\n"
    "(and directly from a to b when both lie in one interval). Beyond the\n"
    "data the end cubics are integrated, as they extrapolate the values.\n"
    "``integral(b, a)`` is ``-integral(a, b)`` exactly, and a grid of b\n"
    "gives the cumulative integrals from a in one pass (linear time for a\n"
    "sorted grid).\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> spline = CubicSplineInterpolator()\n"
    ">>> spline.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 8.0, 27.0])\n"
    ">>> spline.integral(0.0, 2.0)\n"
    "4.0\n"
    ">>> spline.integral(0.0, [1.0, 2.0, 3.0])\n"
    "[0.25, 4.0, 20.25]";

// CPython reads entries until the terminator, so a new method has to go above end_of_methods.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<CubicSplineClass, "x", "y">, fit_doc),
    method("num_segments", num_segments, num_segments_doc),
    derivative_method<CubicSplineClass>(derivative_doc),
    integral_method<CubicSplineClass>(integral_doc),
    reduce_method<CubicSplineClass>(),
    setstate_method<CubicSplineClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec cubic_spline_interpolator_spec = interpolator_spec<CubicSplineClass>(repr, class_doc, methods);

}  // namespace tavrel::python
