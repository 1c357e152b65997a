// NewtonInterpolator: the Python face of NewtonCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/newton_core.hpp"

namespace tavrel::python {

namespace {

struct NewtonClass {
    using Core = NewtonCore;
    static constexpr const char* name = "NewtonInterpolator";
};
using Object = InterpolatorObject<NewtonCore>;

PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"NewtonInterpolator.fit", {"x", "y"}};
    return run_method<NewtonCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](NewtonCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> x, y;
            if (!convert_list_argument("x", matched[0], x) || !convert_list_argument("y", matched[1], y)) {
                return nullptr;
            }
            return none_or_raise(core.fit(std::move(x), std::move(y)));
        });
}

// A new list each call: the caller may change it without touching the core.
PyObject* get_coefficients(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"NewtonInterpolator.get_coefficients", {}};
    return run_method<NewtonCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const NewtonCore& core, PyObject**) -> PyObject* {
            if (!core.fitted()) return raise_core_failure(to_message(errors::not_fitted(errors::fit_xy_hint)));
            const auto coefficients = core.coefficients();
            Ref list(PyList_New(static_cast<Py_ssize_t>(coefficients.size())));
            if (!list) return nullptr;
            for (std::size_t k = 0; k < coefficients.size(); ++k) {
                PyObject* value = PyFloat_FromDouble(coefficients[k]);
                if (value == nullptr) return nullptr;
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), value);
            }
            return list.release();
        });
}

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

#define TAVREL_FASTCALL(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))
PyMethodDef methods[] = {
    {"fit", TAVREL_FASTCALL(fit), METH_FASTCALL | METH_KEYWORDS, fit_doc},
    {"get_coefficients", TAVREL_FASTCALL(get_coefficients), METH_FASTCALL | METH_KEYWORDS, get_coefficients_doc},
    {nullptr, nullptr, 0, nullptr},
};
#undef TAVREL_FASTCALL

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<NewtonClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<NewtonCore>)},
    {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {Py_tp_members, shared_members()},
    {0, nullptr},
};

}  // namespace

PyType_Spec newton_interpolator_spec = {
    "tavrel.NewtonInterpolator",
    static_cast<int>(sizeof(Object)),
    0,
    interpolator_type_flags,
    slots,
};

}  // namespace tavrel::python
