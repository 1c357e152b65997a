// HermiteInterpolator: the Python face of HermiteCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/hermite_core.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type HermiteInterpolator around HermiteCore, which is fitted from three lists:
// points, values and first derivatives. HermiteClass is the parameter that the binding templates
// use to produce the table entries, while repr is the one function written here. A call goes from
// the methods table through such a template to the core.
struct HermiteClass {
    using Core = HermiteCore;
    static constexpr const char* name = "HermiteInterpolator";
    static constexpr int fit_order = 2;  // the divided-difference table on doubled nodes
};

PyObject* repr(PyObject* self) {
    // Only the count is shown, not an x range. The size of x_values() is the number of distinct
    // data rows passed to fit, not of the doubled nodes the polynomial is built on.
    return represent<HermiteCore>(self, [](const HermiteCore& core) -> std::string {
        if (!core.fitted()) return "HermiteInterpolator(not fitted)";
        return "HermiteInterpolator(fitted with " + std::to_string(core.x_values().size()) +
               " points and derivatives)";
    });
}

constexpr const char* class_doc =
    "HermiteInterpolator()\n"
    "--\n"
    "\n"
    "Hermite Polynomial Interpolator";

// Nothing follows the signature marker, so Python offers the signature for this method but None as
// its __doc__.
constexpr const char* fit_doc =
    "fit($self, x, y, dy)\n"
    "--\n"
    "\n";

constexpr const char* get_coefficients_doc =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

// In the example n = 2, so the degree is at most 3, and the data fit 1 + x^3: values 1 and 2,
// slopes 0 and 3. The slope at 0.5 is 3 * 0.25 = 0.75, and the second derivative 6x gives 3 and
// 12. Order 3 gives 6, and orders from 4 on give 0.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Derivative of the Hermite polynomial at x\n"
    "\n"
    "The order-th derivative of the polynomial of degree at most 2n - 1 that\n"
    "matches the n values and first derivatives, by nested multiplication over\n"
    "the divided differences on the doubled nodes carried to that order (the\n"
    "scheme of SciPy's KroghInterpolator). At the data, order 1 gives back dy\n"
    "up to rounding; outside the data it differentiates the extrapolation, as\n"
    "the values extrapolate. Order 0 gives the values of ``__call__`` to the\n"
    "bit; orders from 2n on give 0, and order 2n - 1, the constant top\n"
    "derivative, is given for a NaN x too. A float gives a float, a 1-D float64\n"
    "array a new array, any other sequence a list.\n"
    "\n"
    TAVREL_DERIVATIVE_PARAMETERS_DOC
    "Returns\n"
    "-------\n"
    "float, list of float or numpy.ndarray\n"
    "    The derivative at each query, shaped as x.\n"
    "\n"
    TAVREL_DERIVATIVE_RAISES_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = HermiteInterpolator()\n"
    ">>> interp.fit([0.0, 1.0], [1.0, 2.0], [0.0, 3.0])\n"
    ">>> interp.derivative(0.5)\n"
    "0.75\n"
    ">>> interp.derivative([0.5, 2.0], order=2)\n"
    "[3.0, 12.0]";

// With the polynomial 1 + x^3 the integral from 0 to b is b + b^4 / 4, which is 1.25 for b = 1 and
// 2 + 4 = 6 for b = 2. Two Gauss points suffice, as they are exact up to degree 3.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Integral of the Hermite polynomial from a to b\n"
    "\n"
    "The integral of the polynomial matching the n values and first\n"
    "derivatives, extrapolated outside the data: the Gauss-Legendre rule of n\n"
    "points on [a, b], exact for the degree 2n - 1, so the result is the\n"
    "weighted mean of values computed as ``__call__`` computes them, times\n"
    "b - a. integral(b, a) is -integral(a, b) to the bit and integral(a, a) is\n"
    "0; several b give the integrals from a to each.\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = HermiteInterpolator()\n"
    ">>> interp.fit([0.0, 1.0], [1.0, 2.0], [0.0, 3.0])\n"
    ">>> interp.integral(0.0, [1.0, 2.0])\n"
    "[1.25, 6.0]";

// The coefficient getter is given the hint that names dy as well, so that a call before fit tells
// the user about all three lists.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<HermiteClass, "x", "y", "dy">, fit_doc),
    method("get_coefficients",
           list_getter<HermiteClass, "get_coefficients", &HermiteCore::coefficients, &errors::fit_xy_dy_hint>,
           get_coefficients_doc),
    derivative_method<HermiteClass>(derivative_doc),
    integral_method<HermiteClass>(integral_doc),
    reduce_method<HermiteClass>(),
    setstate_method<HermiteClass>(),
    end_of_methods,
};

}  // namespace

// Stands outside the unnamed namespace because classes.hpp declares it extern and other source
// files must be able to link to it.
PyType_Spec hermite_interpolator_spec = interpolator_spec<HermiteClass>(repr, class_doc, methods);

}  // namespace tavrel::python
