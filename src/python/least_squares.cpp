// LeastSquaresInterpolator: the Python face of LeastSquaresCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/least_squares_core.hpp"
#include "core/number_format.hpp"

namespace tavrel::python {

namespace {

struct LeastSquaresClass {
    using Core = LeastSquaresCore;
    static constexpr const char* name = "LeastSquaresInterpolator";
    static inline const Parameters constructor_parameters{"LeastSquaresInterpolator.__new__", {"degree"}, 1};

    static std::optional<LeastSquaresCore> make_core(PyObject* const* matched) {
        std::size_t degree = 2;
        if (matched[0] != nullptr && !convert_count_argument("degree", matched[0], degree)) return std::nullopt;
        return LeastSquaresCore(degree);
    }
};
using Object = InterpolatorObject<LeastSquaresCore>;

PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LeastSquaresInterpolator.fit", {"x", "y"}};
    return run_method<LeastSquaresCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](LeastSquaresCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> x, y;
            if (!convert_list_argument("x", matched[0], x) || !convert_list_argument("y", matched[1], y)) {
                return nullptr;
            }
            return none_or_raise(core.fit(std::move(x), std::move(y)));
        });
}

PyObject* get_coefficients(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LeastSquaresInterpolator.get_coefficients", {}};
    return run_method<LeastSquaresCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const LeastSquaresCore& core, PyObject**) -> PyObject* {
            if (!core.fitted()) return raise_core_failure(to_message(errors::not_fitted(errors::fit_xy_hint)));
            return list_from_values(core.coefficients());
        });
}

PyObject* get_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LeastSquaresInterpolator.get_degree", {}};
    return run_method<LeastSquaresCore, Access::shared>(
        self, parameters, args, nargs, kwnames,
        [](const LeastSquaresCore& core, PyObject**) -> PyObject* { return PyLong_FromSize_t(core.degree()); });
}

PyObject* r_squared(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"LeastSquaresInterpolator.r_squared", {}};
    return run_method<LeastSquaresCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const LeastSquaresCore& core, PyObject**) -> PyObject* {
            Result<double> value = core.r_squared();
            if (!value.ok()) return raise_core_failure(value.error());
            return PyFloat_FromDouble(value.value());
        });
}

PyObject* repr(PyObject* self) {
    return represent<LeastSquaresCore>(self, [](const LeastSquaresCore& core) -> std::string {
        const std::string degree = std::to_string(core.degree());
        if (!core.fitted()) return "LeastSquaresInterpolator(degree=" + degree + ", not fitted)";
        // Fitted, so R² exists.
        return "LeastSquaresInterpolator(degree=" + degree + ", fitted with " +
               std::to_string(core.x_values().size()) + " points, R\u00b2=" +
               format_fixed(core.r_squared().value(), 4) + ")";
    });
}

constexpr const char* class_doc =
    "LeastSquaresInterpolator(degree=2)\n"
    "--\n"
    "\n";

constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char* get_coefficients_doc =
    "get_coefficients($self)\n"
    "--\n"
    "\n";

constexpr const char* get_degree_doc =
    "get_degree($self)\n"
    "--\n"
    "\n";

constexpr const char* r_squared_doc =
    "r_squared($self)\n"
    "--\n"
    "\n";

#define TAVREL_FASTCALL(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))
PyMethodDef methods[] = {
    {"fit", TAVREL_FASTCALL(fit), METH_FASTCALL | METH_KEYWORDS, fit_doc},
    {"get_coefficients", TAVREL_FASTCALL(get_coefficients), METH_FASTCALL | METH_KEYWORDS, get_coefficients_doc},
    {"get_degree", TAVREL_FASTCALL(get_degree), METH_FASTCALL | METH_KEYWORDS, get_degree_doc},
    {"r_squared", TAVREL_FASTCALL(r_squared), METH_FASTCALL | METH_KEYWORDS, r_squared_doc},
    {nullptr, nullptr, 0, nullptr},
};
#undef TAVREL_FASTCALL

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<LeastSquaresClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<LeastSquaresCore>)},
    {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {Py_tp_members, shared_members()},
    {0, nullptr},
};

}  // namespace

PyType_Spec least_squares_interpolator_spec = {
    "tavrel.LeastSquaresInterpolator",
    static_cast<int>(sizeof(Object)),
    0,
    interpolator_type_flags,
    slots,
};

}  // namespace tavrel::python
