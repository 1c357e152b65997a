// ChebyshevInterpolator: the Python face of ChebyshevCore.
#include <optional>

#include "binding.hpp"
#include "classes.hpp"
#include "core/chebyshev_core.hpp"
#include "core/number_format.hpp"

namespace tavrel::python {

namespace {

// A compile-time description of this class, with static members only and never instantiated here.
// It is passed as a template argument to the shared binding templates, such as fit_without_lock,
// list_getter and interpolator_spec.
struct ChebyshevClass {
    using Core = ChebyshevCore;
    static constexpr const char* name = "ChebyshevInterpolator";
    static constexpr int fit_order = 2;  // the coefficient sums over the nodes
    static inline const Parameters constructor_parameters{
        "ChebyshevInterpolator.__new__", {"n_points", "x_min", "x_max", "use_clenshaw"}, 4};

    static std::optional<ChebyshevCore> make_core(PyObject* const* matched) {
        // These defaults stand when an argument is omitted. class_doc repeats them as text, so a
        // change to one here needs the same change there.
        std::size_t n_points = 10;
        double x_min = -1.0;
        double x_max = 1.0;
        bool use_clenshaw = true;
        // A null slot means the caller left that argument out, so its conversion is skipped and
        // the default stays. The chain stops at the first failed conversion, so later arguments
        // are not looked at.
        if ((matched[0] != nullptr && !convert_count_argument("n_points", matched[0], n_points)) ||
            (matched[1] != nullptr && !convert_float_argument("x_min", matched[1], x_min)) ||
            (matched[2] != nullptr && !convert_float_argument("x_max", matched[2], x_max)) ||
            (matched[3] != nullptr && !convert_bool_argument("use_clenshaw", matched[3], use_clenshaw))) {
            return std::nullopt;
        }
        Result<ChebyshevCore> core = ChebyshevCore::create(n_points, x_min, x_max, use_clenshaw);
        if (!core.ok()) {
            raise_core_failure(core.error());
            return std::nullopt;
        }
        // Moves the core out of the local Result, which is about to be destroyed, instead of
        // copying it.
        return std::move(core.value());
    }

    // The current evaluation method, which set_method may have changed.
    static PyObject* constructor_arguments(const ChebyshevCore& core) {
        // The order matches constructor_parameters. "N" hands the new int's reference to the
        // tuple, while "O" takes its own reference to the shared True or False. If creating the
        // int fails, Py_BuildValue sees the null and fails too.
        return Py_BuildValue("(NddO)", PyLong_FromSize_t(core.n_points()), core.x_min(), core.x_max(),
                             core.use_clenshaw() ? Py_True : Py_False);
    }

    // The coefficients hold values at nodes on this interval only. n_points is
    // their count, which the core checks; the method does not shape them.
    static std::vector<std::size_t> state_parameters(const ChebyshevCore& core) {
        // Both entries are plain integers, so position alone tells them apart: x_min first, then
        // x_max.
        return {state_bits(core.x_min()), state_bits(core.x_max())};
    }
};

// Samples func at the nodes, in node order (decreasing x), holding the object
// exclusively throughout: func cannot reach this object, and the first error
// it raises (or its result's float conversion raises) passes out unchanged
// with nothing fitted.
PyObject* fit_function(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"ChebyshevInterpolator.fit_function", {"func"}};
    return run_method<ChebyshevCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](ChebyshevCore& core, PyObject** matched) -> PyObject* {
            // Holds its own reference, since the calls below run arbitrary Python code that could
            // drop others to func.
            const Ref func(Py_NewRef(matched[0]));
            // Samples gather here, not in the core. If func raises at the fourth of ten nodes,
            // three values are discarded and core.fit is never reached.
            std::vector<double> values;
            values.reserve(core.n_points());
            for (const double node : core.nodes()) {
                const Ref argument(PyFloat_FromDouble(node));
                if (!argument) return nullptr;
                const Ref result(PyObject_CallOneArg(func.get(), argument.get()));
                if (!result) return nullptr;
                double value;
                if (!convert_float_result(result.get(), value)) return nullptr;
                values.push_back(value);
            }
            // The loop has finished, so there is exactly one value per node, in node order. The
            // lambda borrows values by reference, which outlives the call.
            return none_or_raise(fit_without_lock<ChebyshevClass>(values.size(), [&] { return core.fit(values); }));
        });
}

PyObject* set_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"ChebyshevInterpolator.set_method", {"use_clenshaw"}};
    return run_method<ChebyshevCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](ChebyshevCore& core, PyObject** matched) -> PyObject* {
            // Left unset until the conversion succeeds; a failure returns before it is read.
            bool use_clenshaw;
            if (!convert_bool_argument("use_clenshaw", matched[0], use_clenshaw)) return nullptr;
            core.set_use_clenshaw(use_clenshaw);
            Py_RETURN_NONE;
        });
}

// A new object with default arguments gives "ChebyshevInterpolator(n_points=10, x_range=[-1.00,
// 1.00], method=Clenshaw, not fitted)". The bounds are rounded for display, so the text cannot
// recover them exactly.
PyObject* repr(PyObject* self) {
    return represent<ChebyshevCore>(self, [](const ChebyshevCore& core) -> std::string {
        return "ChebyshevInterpolator(n_points=" + std::to_string(core.n_points()) + ", x_range=[" +
               format_fixed(core.x_min(), 2) + ", " + format_fixed(core.x_max(), 2) +
               "], method=" + (core.use_clenshaw() ? "Clenshaw" : "Direct") +
               (core.fitted() ? ", fitted)" : ", not fitted)");
    });
}

// CPython takes the text before the "--" line as the signature that inspect.signature reports.
constexpr const char* class_doc =
    "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)\n"
    "--\n"
    "\n";
constexpr const char* get_nodes_doc = "get_nodes($self)\n--\n\n";
constexpr const char* fit_doc = "fit($self, y)\n--\n\n";
constexpr const char* fit_function_doc = "fit_function($self, func)\n--\n\n";
constexpr const char* get_coefficients_doc = "get_coefficients($self)\n--\n\n";
constexpr const char* set_method_doc = "set_method($self, use_clenshaw)\n--\n\n";
// The order=1 here is only text for introspection; argument parsing does not read it.
constexpr const char* derivative_doc = "derivative($self, x, order=1)\n--\n\n";
constexpr const char* integral_doc = "integral($self, a, b)\n--\n\n";

// CPython keeps pointers into this table, so it needs static storage, and it reads entries until
// the terminator, so end_of_methods must stay last.
PyMethodDef methods[] = {
    method("get_nodes",
           list_getter<ChebyshevClass, "get_nodes", &ChebyshevCore::nodes>,
           get_nodes_doc),
    method("fit", fit_from_lists<ChebyshevClass, "y">, fit_doc),
    method("fit_function", fit_function, fit_function_doc),
    method("get_coefficients",
           list_getter<ChebyshevClass, "get_coefficients", &ChebyshevCore::coefficients, &errors::fit_y_hint>,
           get_coefficients_doc),
    method("set_method", set_method, set_method_doc),
    derivative_method<ChebyshevClass>(derivative_doc),
    integral_method<ChebyshevClass>(integral_doc),
    reduce_method<ChebyshevClass>(),
    setstate_method<ChebyshevClass>(),
    end_of_methods,
};

}  // namespace

// The only definition here with external linkage; it carries the file-local repr, docstring and
// method table out.
PyType_Spec chebyshev_interpolator_spec = interpolator_spec<ChebyshevClass>(repr, class_doc, methods);

}  // namespace tavrel::python
