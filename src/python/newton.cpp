// NewtonInterpolator: the Python face of NewtonCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/newton_core.hpp"

namespace tavrel::python {

namespace {

struct NewtonClass {
    using Core = NewtonCore;
    static constexpr const char* name = "NewtonInterpolator";
    static constexpr int fit_order = 2;  // the divided-difference table
};

PyObject* repr(PyObject* self) {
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

PyMethodDef methods[] = {
    method("fit", fit_from_lists<NewtonClass, "x", "y">, fit_doc),
    method("get_coefficients",
           list_getter<NewtonClass, "get_coefficients", &NewtonCore::coefficients, &errors::fit_xy_hint>,
           get_coefficients_doc),
    reduce_method<NewtonClass>(),
    setstate_method<NewtonClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec newton_interpolator_spec = interpolator_spec<NewtonClass>(repr, class_doc, methods);

}  // namespace tavrel::python
