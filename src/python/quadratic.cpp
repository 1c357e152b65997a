// QuadraticInterpolator: the Python face of QuadraticCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/number_format.hpp"
#include "core/quadratic_core.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type QuadraticInterpolator around QuadraticCore, which answers each x with one
// parabola out of those laid through neighbouring triplets of points. QuadraticClass leads the
// binding templates to the core, and repr is written out here. The parabolas are computed at fit,
// so evaluation, derivative and integral only have to choose the right one. Which parabola serves
// which interval is the rule that all three must agree on.
struct QuadraticClass {
    using Core = QuadraticCore;
    static constexpr const char* name = "QuadraticInterpolator";
    static constexpr int fit_order = 1;  // one pass over the triplets
};

PyObject* repr(PyObject* self) {
    return represent<QuadraticCore>(self, [](const QuadraticCore& core) -> std::string {
        // Checked first because the first and last x are read below, and an empty x has neither.
        if (!core.fitted()) return "QuadraticInterpolator(not fitted)";
        const auto x = core.x_values();
        return "QuadraticInterpolator(fitted with " + std::to_string(x.size()) + " points, x range: [" +
               format_fixed(x.front(), 2) + ", " + format_fixed(x.back(), 2) + "])";
    });
}

constexpr const char* class_doc =
    "QuadraticInterpolator()\n"
    "--\n"
    "\n"
    "Piecewise Quadratic Interpolator\n"
    "\n"
    "A stateful interpolator that performs piecewise quadratic interpolation\n"
    "using overlapping triplets of data points.\n"
    "\n"
    "Coefficients are pre-computed at fit time and stored in a single flat array\n"
    "of doubles for cache-friendly access during evaluation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `coefficients` - Pre-computed (a, b, c) per segment, flat layout [a0,b0,c0, a1,b1,c1, ...]\n"
    "* `fitted` - Whether the interpolator has been fitted";

// Three points are the minimum because a parabola needs three. Strictly increasing x keeps the
// differences between knots away from zero, and it also makes the binary search at evaluation
// valid.
constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Pre-computes quadratic coefficients for all segments at fit time,\n"
    "enabling O(log n) evaluation via binary search + direct lookup.\n"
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
    "    If fewer than 3 data points are provided\n"
    "    If x values are not strictly increasing";

// With knots 0, 1, 2, 3 the parabola centred on 1 serves x below 2, and the one centred on 2
// serves the rest, 2.0 and 3.0 included. Neighbouring parabolas meet in value at a knot, but their
// slopes may differ, so the choice at a knot matters. The example lies on x squared, where both
// agree: slopes 1, 4 and 6.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Derivative of the piecewise parabola\n"
    "\n"
    "Differentiates the parabola whose value x takes: the one centred on the\n"
    "left knot of x's interval (the first parabola below the second knot, the\n"
    "last one from the second-to-last knot on). An interior knot therefore\n"
    "gets the slope of the parabola centred on it, the last knot that of the\n"
    "last parabola, and outside the data the end parabolas' extrapolation is\n"
    "differentiated. Derivatives of order 3 and higher are 0.\n"
    "\n"
    TAVREL_DERIVATIVE_PARAMETERS_DOC
    "Returns\n"
    "-------\n"
    "float, numpy.ndarray or list of float\n"
    "    The derivatives, shaped as the result of calling the interpolator;\n"
    "    NaN where x is NaN\n"
    "\n"
    TAVREL_DERIVATIVE_RAISES_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = QuadraticInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])\n"
    ">>> interp.derivative([0.5, 2.0, 3.0])\n"
    "[1.0, 4.0, 6.0]\n"
    ">>> interp.derivative(0.5, order=2)\n"
    "2.0";

// For x squared the three intervals add 1/3, 7/3 and 19/3, which is 27/3 = 9. Swapping a and b
// only turns the sign.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Definite integral of the piecewise parabola from a to b\n"
    "\n"
    "Each interval is integrated exactly on the parabola that answers it, the\n"
    "end parabolas beyond the data. Whole intervals come from a cumulative\n"
    "table built at fit, so an array of sorted b gives the cumulative integral\n"
    "from a in one O(n + m) pass. integral(b, a) is exactly -integral(a, b),\n"
    "and integral(a, a) is 0.\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = QuadraticInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])\n"
    ">>> interp.integral(0.0, 3.0)\n"
    "9.0";

// Has no update_y or add_point: new data go through fit, which builds all parabolas again.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<QuadraticClass, "x", "y">, fit_doc),
    derivative_method<QuadraticClass>(derivative_doc),
    integral_method<QuadraticClass>(integral_doc),
    reduce_method<QuadraticClass>(),
    setstate_method<QuadraticClass>(),
    end_of_methods,
};

}  // namespace

// The unnamed namespace above lets each source file reuse the names repr and methods, while this
// object needs external linkage to match its extern declaration.
PyType_Spec quadratic_interpolator_spec = interpolator_spec<QuadraticClass>(repr, class_doc, methods);

}  // namespace tavrel::python
