// LagrangeInterpolator: the Python face of LagrangeCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/lagrange_core.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type LagrangeInterpolator around LagrangeCore. Besides fit, derivative and
// integral it offers two ways to change a fitted object, update_y and add_point, which the binding
// templates route to core members of the same names. LagrangeClass is the key that those templates
// share.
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
// The parameter names must stay the same as those given to method_of_floats in the table, or the
// signature Python shows would name keywords other than the ones the call matches.
constexpr const char* add_point_doc = "add_point($self, x_new, y_new)\n--\n\n";
constexpr const char* derivative_doc = "derivative($self, x, order=1)\n--\n\n";
constexpr const char* integral_doc = "integral($self, a, b)\n--\n\n";

// The core members are passed as template arguments, so each wrapper is tied to its member at
// compile time: update_y takes one list, add_point two floats.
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
