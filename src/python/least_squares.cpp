// LeastSquaresInterpolator: the Python face of LeastSquaresCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/least_squares_core.hpp"
#include "core/number_format.hpp"

namespace tavrel::python {

namespace {

// Builds the Python type LeastSquaresInterpolator around LeastSquaresCore, whose polynomial degree
// is chosen at construction and not at fit. The struct therefore carries hooks for that argument:
// make_core reads it from Python, while constructor_arguments and state_parameters give it back
// when an object is saved. The degree can be read at any time, but r_squared depends on a fit and
// may fail.
struct LeastSquaresClass {
    using Core = LeastSquaresCore;
    static constexpr const char* name = "LeastSquaresInterpolator";
    static constexpr int fit_order = 1;  // the normal equations of a fixed degree
    // The name list fixes the order of the matched array in make_core: degree is matched[0], which
    // is null when the caller leaves it out.
    static inline const Parameters constructor_parameters{"LeastSquaresInterpolator.__new__", {"degree"}, 1};

    // An empty optional means that degree was given but could not be converted; no core is built
    // then.
    static std::optional<LeastSquaresCore> make_core(PyObject* const* matched) {
        // Used when degree is omitted. Keep it equal to the default in class_doc, which is what
        // Python shows in the signature.
        std::size_t degree = 2;
        if (matched[0] != nullptr && !convert_count_argument("degree", matched[0], degree)) return std::nullopt;
        return LeastSquaresCore(degree);
    }

    // Gives the tuple for calling the constructor again, for example (3,) for degree 3. The N
    // format hands the reference of the new int to the tuple, where O would add another and leak
    // it. If the int could not be made, Py_BuildValue returns null and leaves that error in place.
    static PyObject* constructor_arguments(const LeastSquaresCore& core) {
        return Py_BuildValue("(N)", PyLong_FromSize_t(core.degree()));
    }

    // The state holds the points; the degree makes them this polynomial.
    static std::vector<std::size_t> state_parameters(const LeastSquaresCore& core) { return {core.degree()}; }
};

// Needs no fitted check, since the degree is set with the core.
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
            // The core decides whether the value exists, so the error is turned into a Python
            // exception before value() may be read.
            Result<double> value = core.r_squared();
            if (!value.ok()) return raise_core_failure(value.error());
            return PyFloat_FromDouble(value.value());
        });
}

PyObject* repr(PyObject* self) {
    return represent<LeastSquaresCore>(self, [](const LeastSquaresCore& core) -> std::string {
        // Taken before the fitted check because both texts show it.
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

constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n";

constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n";

// get_coefficients uses the hint for x and y only, matching the two lists that fit takes.
PyMethodDef methods[] = {
    method("fit", fit_from_lists<LeastSquaresClass, "x", "y">, fit_doc),
    method("get_coefficients",
           list_getter<LeastSquaresClass, "get_coefficients", &LeastSquaresCore::coefficients, &errors::fit_xy_hint>,
           get_coefficients_doc),
    method("get_degree", get_degree, get_degree_doc),
    method("r_squared", r_squared, r_squared_doc),
    derivative_method<LeastSquaresClass>(derivative_doc),
    integral_method<LeastSquaresClass>(integral_doc),
    reduce_method<LeastSquaresClass>(),
    setstate_method<LeastSquaresClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec least_squares_interpolator_spec = interpolator_spec<LeastSquaresClass>(repr, class_doc, methods);

}  // namespace tavrel::python
