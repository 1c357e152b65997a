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
using Object = InterpolatorObject<LagrangeCore>;

PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LagrangeInterpolator.fit", {"x", "y"}};
    return run_method<LagrangeCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](LagrangeCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> x, y;
            if (!convert_list_argument("x", matched[0], x) || !convert_list_argument("y", matched[1], y)) {
                return nullptr;
            }
            return none_or_raise(core.fit(std::move(x), std::move(y)));
        });
}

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

#define TAVREL_FASTCALL(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))
PyMethodDef methods[] = {
    {"fit", TAVREL_FASTCALL(fit), METH_FASTCALL | METH_KEYWORDS, fit_doc},
    {"update_y", TAVREL_FASTCALL(update_y), METH_FASTCALL | METH_KEYWORDS, update_y_doc},
    {"add_point", TAVREL_FASTCALL(add_point), METH_FASTCALL | METH_KEYWORDS, add_point_doc},
    {nullptr, nullptr, 0, nullptr},
};
#undef TAVREL_FASTCALL

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<LagrangeClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<LagrangeCore>)},
    {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {Py_tp_members, shared_members()},
    {0, nullptr},
};

}  // namespace

PyType_Spec lagrange_interpolator_spec = {
    "tavrel.LagrangeInterpolator",
    static_cast<int>(sizeof(Object)),
    0,
    interpolator_type_flags,
    slots,
};

}  // namespace tavrel::python
