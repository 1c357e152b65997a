// NewtonInterpolator: the Python face of NewtonCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/newton_core.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type NewtonInterpolator around NewtonCore, which keeps one polynomial through
// all points as divided differences. The binding templates, given NewtonClass, supply fit, the
// coefficient getter, derivative, integral and the pickling entries, and repr is the only function
// written by hand. The coefficients are computed at fit, and evaluation, derivative and integral
// then work from them, so fit has to come first.
struct NewtonClass {
    using Core = NewtonCore;
    static constexpr const char* name = "NewtonInterpolator";
    static constexpr int fit_order = 2;  // the divided-difference table
};

PyObject* repr(PyObject* self) {
    // The literal and the concatenated text have different types, so the lambda states std::string
    // as its result for both.
    return represent<NewtonCore>(self, [](const NewtonCore& core) -> std::string {
        if (!core.fitted()) return "NewtonInterpolator(not fitted)";
        return "NewtonInterpolator(fitted with " + std::to_string(core.x_values().size()) + " points)";
    });
}

// The attributes section names core fields; they are deliberately not
// exposed as Python attributes.
constexpr const char* class_doc =
    "NewtonInterpolator()\n"
    "--\n"
    "\n"
    "Newton Divided Differences Interpolator\n"
    "\n"
    "A stateful interpolator that pre-computes divided difference coefficients\n"
    "for efficient repeated evaluation.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `coefficients` - Pre-computed divided difference coefficients\n"
    "* `fitted` - Whether the interpolator has been fitted";

// The cost of fitting grows with the square of the number of points because of the difference
// table, while evaluating one x afterwards takes a single nested pass over the n coefficients.
constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Computes and stores the divided difference coefficients for the Newton\n"
    "polynomial. This allows for efficient repeated evaluation.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of data points\n"
    "y : list of float\n"
    "    Y coordinates of data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths or if either is empty\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The divided differences are computed once during fitting, making\n"
    "subsequent evaluations more efficient than Lagrange interpolation.";

// For x = [0, 1, 2] and y = [1, 3, 7] the first differences are 2 and 4 and the second is (4 - 2)
// / 2 = 1, so the list is [1, 2, 1]. That stands for 1 + 2x + x(x - 1). These are not the
// coefficients of plain powers, which would be [1, 1, 1]. The subscript digits are written as
// escapes and must reach Python as UTF-8.
constexpr const char* get_coefficients_doc =
    "get_coefficients($self)\n"
    "--\n"
    "\n"
    "Get the Newton polynomial divided difference coefficients\n"
    "\n"
    "Returns\n"
    "-------\n"
    "list of float\n"
    "    Divided difference coefficients [f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...]\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator has not been fitted\n"
    "\n"
    "Notes\n"
    "-----\n"
    "The i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081)";

// The example data lie on 1 + x + x^2, so the slope at 0.5 is 1 + 2 * 0.5 = 2 and the second
// derivative is 2 everywhere, also at 3.0 outside the data. With n = 3, order 2 is the constant
// top derivative and order 3 gives 0.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Derivative of the Newton polynomial at x\n"
    "\n"
    "The order-th derivative of the polynomial through all n points, by nested\n"
    "multiplication over the divided differences carried to that order (the\n"
    "scheme of SciPy's KroghInterpolator). Outside the data it differentiates\n"
    "the extrapolation, as the values extrapolate. Order 0 gives the values of\n"
    "``__call__`` to the bit; orders from n on give 0, and order n - 1, the\n"
    "constant top derivative, is given for a NaN x too. A float gives a float,\n"
    "a 1-D float64 array a new array, any other sequence a list.\n"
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
    ">>> interp = NewtonInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
    ">>> interp.derivative(0.5)\n"
    "2.0\n"
    ">>> interp.derivative([0.5, 3.0], order=2)\n"
    "[2.0, 2.0]";

// Here n = 3 needs ceil(3 / 2) = 2 Gauss points, exact up to degree 3. The integral from 0 to b is
// b + b^2 / 2 + b^3 / 3: 1.8333 for b = 1, with a last digit that shows rounding, and 3 + 4.5 + 9
// = 16.5 for b = 3.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Integral of the Newton polynomial from a to b\n"
    "\n"
    "The integral of the polynomial through all n points, extrapolated outside\n"
    "the data: the Gauss-Legendre rule of ceil(n / 2) points on [a, b], exact\n"
    "for the degree, so the result is the weighted mean of values computed as\n"
    "``__call__`` computes them, times b - a. integral(b, a) is\n"
    "-integral(a, b) to the bit and integral(a, a) is 0; several b give the\n"
    "integrals from a to each.\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = NewtonInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
    ">>> interp.integral(0.0, [1.0, 3.0])\n"
    "[1.8333333333333335, 16.5]";

// Python takes this array by pointer and does not copy the entries, so it must live as long as the
// type; static storage sees to that.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<NewtonClass, "x", "y">, fit_doc),
    method("get_coefficients",
           list_getter<NewtonClass, "get_coefficients", &NewtonCore::coefficients, &errors::fit_xy_hint>,
           get_coefficients_doc),
    derivative_method<NewtonClass>(derivative_doc),
    integral_method<NewtonClass>(integral_doc),
    reduce_method<NewtonClass>(),
    setstate_method<NewtonClass>(),
    end_of_methods,
};

}  // namespace

// Comes after the table, repr and class text because it refers to all three.
PyType_Spec newton_interpolator_spec = interpolator_spec<NewtonClass>(repr, class_doc, methods);

}  // namespace tavrel::python
