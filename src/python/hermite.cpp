// HermiteInterpolator: the Python face of HermiteCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/hermite_core.hpp"

namespace tavrel::python {

namespace {

struct HermiteClass {
    using Core = HermiteCore;
    static constexpr const char* name = "HermiteInterpolator";
};
using Object = InterpolatorObject<HermiteCore>;

PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"HermiteInterpolator.fit", {"x", "y", "dy"}};
    return run_method<HermiteCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](HermiteCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> x, y, dy;
            if (!convert_list_argument("x", matched[0], x) || !convert_list_argument("y", matched[1], y) ||
                !convert_list_argument("dy", matched[2], dy)) {
                return nullptr;
            }
            return none_or_raise(core.fit(std::move(x), std::move(y), std::move(dy)));
        });
}

PyObject* get_coefficients(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"HermiteInterpolator.get_coefficients", {}};
    return run_method<HermiteCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const HermiteCore& core, PyObject**) -> PyObject* {
            if (!core.fitted()) return raise_core_failure(to_message(errors::not_fitted(errors::fit_xy_dy_hint)));
            return list_from_values(core.coefficients());
        });
}

PyObject* repr(PyObject* self) {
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

constexpr const char* fit_doc =
    "fit($self, x, y, dy)\n"
    "--\n"
    "\n";

constexpr const char* get_coefficients_doc =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

#define TAVREL_FASTCALL(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))
PyMethodDef methods[] = {
    {"fit", TAVREL_FASTCALL(fit), METH_FASTCALL | METH_KEYWORDS, fit_doc},
    {"get_coefficients", TAVREL_FASTCALL(get_coefficients), METH_FASTCALL | METH_KEYWORDS, get_coefficients_doc},
    {nullptr, nullptr, 0, nullptr},
};
#undef TAVREL_FASTCALL

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<HermiteClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<HermiteCore>)},
    {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {Py_tp_members, shared_members()},
    {0, nullptr},
};

}  // namespace

PyType_Spec hermite_interpolator_spec = {
    "tavrel.HermiteInterpolator",
    static_cast<int>(sizeof(Object)),
    0,
    interpolator_type_flags,
    slots,
};

}  // namespace tavrel::python
