// LagrangeInterpolator: the Python face of LagrangeCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/lagrange_core.hpp"

namespace tavrel::python {

namespace {

struct LagrangeClass {
    using Core = LagrangeCore;
    static constexpr const char* name = "LagrangeInterpolator";
};

PyObject* update_y(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LagrangeInterpolator.update_y", {"y"}};
    return run_method<LagrangeCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](LagrangeCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> y;
            if (!convert_list_argument("y", matched[0], y)) return nullptr;
            return none_or_raise(core.update_y(std::move(y)));
        });
}

PyObject* add_point(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LagrangeInterpolator.add_point", {"x_new", "y_new"}};
    return run_method<LagrangeCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](LagrangeCore& core, PyObject** matched) -> PyObject* {
            double x_new, y_new;
            if (!convert_float_argument("x_new", matched[0], x_new) ||
                !convert_float_argument("y_new", matched[1], y_new)) {
                return nullptr;
            }
            return none_or_raise(core.add_point(x_new, y_new));
        });
}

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

PyMethodDef methods[] = {
    method("fit", fit_from_lists<LagrangeClass, "x", "y">, fit_doc),
    method("update_y", update_y, update_y_doc),
    method("add_point", add_point, add_point_doc),
    end_of_methods,
};

}  // namespace

PyType_Spec lagrange_interpolator_spec = interpolator_spec<LagrangeClass>(repr, class_doc, methods);

}  // namespace tavrel::python
