// LinearInterpolator: the Python face of LinearCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/linear_core.hpp"
#include "core/number_format.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type LinearInterpolator around LinearCore, a polyline that is constant outside
// its data. LinearClass is handed to the binding templates, which turn core operations into Python
// methods; repr alone is written out here. After fit, an object can be changed in place through
// update_y, which keeps x, or add_point, which inserts one point. The doc strings below also fix
// what a knot, an outside point and a NaN return, so they have to change together with the core.
struct LinearClass {
    using Core = LinearCore;
    static constexpr const char* name = "LinearInterpolator";
    static constexpr int fit_order = 1;  // sorting
};

PyObject* repr(PyObject* self) {
    return represent<LinearCore>(self, [](const LinearCore& core) -> std::string {
        // Returning here keeps front() and back() below from being called on an empty x, which
        // would be undefined.
        if (!core.fitted()) return "LinearInterpolator(not fitted)";
        // The points are kept sorted, so the two ends are the smallest and largest x: a fit with x
        // = [2, 0, 1] shows a range from 0 to 2.
        const auto x = core.x_values();
        return "LinearInterpolator(fitted with " + std::to_string(x.size()) + " points, x range: [" +
               format_fixed(x.front(), 2) + ", " + format_fixed(x.back(), 2) + "])";
    });
}

constexpr const char* class_doc =
    "LinearInterpolator()\n"
    "--\n"
    "\n"
    "Linear Interpolator\n"
    "\n"
    "A stateful interpolator that performs piecewise linear interpolation\n"
    "through data points.\n"
    "\n"
    "# Attributes\n"
    "\n"
    "* `x_values` - Stored x coordinates of data points\n"
    "* `y_values` - Stored y coordinates of data points\n"
    "* `fitted` - Whether the interpolator has been fitted with data";

// Sorting moves each y along with its x, so x = [2, 0] with y = [4, 1] is kept as the points (0,
// 1) and (2, 4).
constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n"
    "Fit the interpolator with data points\n"
    "\n"
    "Stores the data points for later evaluation. Unsorted x values are sorted\n"
    "automatically together with their y values; no other pre-computation is needed.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : list of float\n"
    "    X coordinates of the data points (will be sorted if necessary)\n"
    "y : list of float\n"
    "    Y coordinates of the data points\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If x and y have different lengths or if x or y is empty\n"
    "\n"
    "Notes\n"
    "-----\n"
    "Input that is not in strictly increasing order of x is reordered by x, and\n"
    "the interpolation stays correct.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])";

// In the example the first slope goes from 1 to 2 when y[1] changes from 1 to 2, so the value at
// 0.5 moves from 0.5 to 1.0. Recomputing slopes is part of the update because values between knots
// rest on them.
constexpr const char* update_y_doc =
    "update_y($self, y)\n"
    "--\n"
    "\n"
    "Replace the data values and recompute slopes\n"
    "\n"
    "The slopes depend on both x and y, so all of them are recomputed in O(n).\n"
    "The x values and their sorted order are preserved.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "y : list of float\n"
    "    New data values, as many as the fitted x values\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator is not fitted or if the length of y does not match\n"
    "    the number of points\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
    ">>> interp(0.5)\n"
    "0.5\n"
    ">>> interp.update_y([0.0, 2.0, 6.0])\n"
    ">>> interp(0.5)\n"
    "1.0";

// Before the insertion the slope from 0 to 2 is 2, so 0.5 would give 1.0. The point (1, 1) splits
// that segment into slopes 1 and 3, and 0.5 now gives 0.5. A point inside the data touches two
// slopes, one at either end only one. A repeated x is refused, since it would make a segment of
// zero width.
constexpr const char* add_point_doc =
    "add_point($self, x_new, y_new)\n"
    "--\n"
    "\n"
    "Add a new data point, inserting at the correct sorted position\n"
    "\n"
    "A binary search finds the insertion index; only the 1\u20132 affected slopes\n"
    "are recomputed.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x_new : float\n"
    "    X coordinate of the new point; must be distinct from all existing x values\n"
    "y_new : float\n"
    "    The data value at the new point\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator is not fitted or if x_new duplicates an existing x value\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n"
    ">>> interp.add_point(1.0, 1.0)\n"
    ">>> interp(0.5)\n"
    "0.5";

// The example has slopes 2 on [0, 1] and 0.5 on [1, 3]. The knot 1.0 takes the slope on its right,
// 0.5, while the last knot 3.0 already counts as outside and gives 0. The shared macros must
// expand to string literals, because they are joined with their neighbours at compile time.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Derivative of the polyline\n"
    "\n"
    "The first derivative is the slope of the segment whose value x takes: a\n"
    "segment holds its left knot, so at an interior knot the slope on its right\n"
    "is returned, and at the first knot the first segment's slope. Outside the\n"
    "data the interpolant is constant and the derivative is 0; the last knot\n"
    "belongs to that constant part, so its derivative is 0 as well. Derivatives\n"
    "of order 2 and higher are 0 everywhere.\n"
    "\n"
    TAVREL_DERIVATIVE_PARAMETERS_DOC
    "Returns\n"
    "-------\n"
    "float, numpy.ndarray or list of float\n"
    "    The derivatives, shaped as the result of calling the interpolator;\n"
    "    NaN where x is NaN (with a single data point the interpolant is a\n"
    "    constant and every derivative is 0)\n"
    "\n"
    TAVREL_DERIVATIVE_RAISES_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 3.0], [0.0, 2.0, 3.0])\n"
    ">>> interp.derivative([0.5, 1.0, 2.0, 3.0])\n"
    "[2.0, 0.5, 0.5, 0.0]";

// Worked through: the trapezoid on [0, 1] is 1, the one on [1, 3] is 2 * (2 + 3) / 2 = 5, and the
// constant part on [3, 4] adds 3 * 1, so the cumulative results are 1, 6 and 9.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Definite integral of the polyline from a to b\n"
    "\n"
    "Exact for the piecewise-linear interpolant: the trapezoids between the\n"
    "knots, and the end values times the length outside the data, where the\n"
    "interpolant is constant. Whole segments come from a cumulative table built\n"
    "at fit, so an array of sorted b gives the cumulative integral from a in\n"
    "one O(n + m) pass. integral(b, a) is exactly -integral(a, b), and\n"
    "integral(a, a) is 0.\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = LinearInterpolator()\n"
    ">>> interp.fit([0.0, 1.0, 3.0], [0.0, 2.0, 3.0])\n"
    ">>> interp.integral(0.0, [1.0, 3.0, 4.0])\n"
    "[1.0, 6.0, 9.0]";

// The strings in the template arguments are the keyword names of each call and should match the
// signature lines above, in the same order.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<LinearClass, "x", "y">, fit_doc),
    method("update_y", method_of_lists<LinearClass, "update_y", &LinearCore::update_y, "y">, update_y_doc),
    method("add_point",
           method_of_floats<LinearClass, "add_point", &LinearCore::add_point, "x_new", "y_new">,
           add_point_doc),
    derivative_method<LinearClass>(derivative_doc),
    integral_method<LinearClass>(integral_doc),
    reduce_method<LinearClass>(),
    setstate_method<LinearClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec linear_interpolator_spec = interpolator_spec<LinearClass>(repr, class_doc, methods);

}  // namespace tavrel::python
