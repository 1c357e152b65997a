// LagrangeInterpolator: the Python face of LagrangeCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/lagrange_core.hpp"

namespace tavrel::python {

namespace {

struct LagrangeClass {
    using Core = LagrangeCore;
    static constexpr const char* name = "LagrangeInterpolator";
    static constexpr int fit_order = 2;  // the barycentric weights
};

PyObject* repr(PyObject* self) {
    return represent<LagrangeCore>(self, [](const LagrangeCore& core) -> std::string {
        if (!core.fitted()) return "LagrangeInterpolator(barycentric, not fitted)";
        return "LagrangeInterpolator(barycentric, fitted with " + std::to_string(core.x_values().size()) +
               " points)";
    });
}

// Signature lines only: the class and its methods carry no further text.
constexpr const char* class_doc = "LagrangeInterpolator()\n--\n\n";
constexpr const char* fit_doc = "fit($self, x, y)\n--\n\n";
constexpr const char* update_y_doc = "update_y($self, y)\n--\n\n";
constexpr const char* add_point_doc = "add_point($self, x_new, y_new)\n--\n\n";

constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "The order-th derivative of the interpolating polynomial at x.\n"
    "\n"
    "At a node (a query equal to a stored x) the differentiation-matrix\n"
    "formula, elsewhere the barycentric one (Schneider and Werner), also\n"
    "outside the nodes, where the polynomial extrapolates. Orders of\n"
    "n (the number of points) and beyond give 0.0. Higher orders come from\n"
    "a recurrence over the orders below, each costing O(n) per query.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : float, float64 array or sequence of float\n"
    "    The query points, as ``__call__`` takes them.\n"
    "order : int, default 1\n"
    "    A non-negative integer; 0 gives exactly the values of ``__call__``.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float, numpy.ndarray or list of float\n"
    "    Of the same kind as x.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator is not fitted, or order is negative.\n"
    "TypeError\n"
    "    If order is not an integer.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LagrangeInterpolator(); interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
    ">>> interp.derivative(1.0)\n"
    "3.0";

constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "The integral of the interpolating polynomial from a to b.\n"
    "\n"
    "Gauss-Legendre quadrature of (n - 1) // 2 + 1 points (exact for the\n"
    "polynomial's degree n - 1) on the interpolant's own values; outside the\n"
    "nodes it integrates the extrapolation. ``integral(b, a)`` is\n"
    "``-integral(a, b)`` exactly, and ``integral(a, a)`` is 0.0.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "a : float\n"
    "    The lower limit, finite.\n"
    "b : float, float64 array or sequence of float\n"
    "    The upper limits, finite, as ``__call__`` takes its queries.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float, numpy.ndarray or list of float\n"
    "    Of the same kind as b.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator is not fitted, or a limit is NaN or infinite.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LagrangeInterpolator(); interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
    ">>> interp.integral(0.0, 3.0)\n"
    "16.5";

PyMethodDef methods[] = {
    method("fit", fit_from_lists<LagrangeClass, "x", "y">, fit_doc),
    method("update_y", method_of_lists<LagrangeClass, "update_y", &LagrangeCore::update_y, "y">, update_y_doc),
    method("add_point",
           method_of_floats<LagrangeClass, "add_point", &LagrangeCore::add_point, "x_new", "y_new">,
           add_point_doc),
    derivative_method<LagrangeClass>(derivative_doc),
    integral_method<LagrangeClass>(integral_doc),
    reduce_method<LagrangeClass>(),
    setstate_method<LagrangeClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec lagrange_interpolator_spec = interpolator_spec<LagrangeClass>(repr, class_doc, methods);

}  // namespace tavrel::python
