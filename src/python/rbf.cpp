// RBFInterpolator: the Python face of RBFCore.
#include <optional>
#include <string_view>

#include "binding.hpp"
#include "classes.hpp"
#include "core/number_format.hpp"
#include "core/rbf_core.hpp"

namespace tavrel::python {

namespace {

// The kernel name as UTF-8: a str and nothing else. A str that cannot be
// encoded raises the interpreter's UnicodeEncodeError unchanged.
bool convert_kernel_text(PyObject* value, std::string_view& out) {
    // A subclass of str passes too. The format cuts the type's name at 200 bytes, so a long one
    // cannot swell the message.
    if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "argument 'kernel': must be str, not %.200s", Py_TYPE(value)->tp_name);
        return false;
    }
    Py_ssize_t size = 0;
    // The UTF-8 bytes belong to the str object, which caches them: nothing is freed here, and out
    // is valid only while value lives. Taking the size keeps an embedded null character in the
    // view instead of ending the name there.
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) return false;
    out = std::string_view(text, static_cast<std::size_t>(size));
    return true;
}

// What the shared templates need to know of this class: they take it as a parameter in the slots
// and method table below, and fit passes it on as well.
struct RBFClass {
    using Core = RBFCore;
    static constexpr const char* name = "RBFInterpolator";
    static constexpr int fit_order = 3;  // the dense solve
    static inline const Parameters constructor_parameters{"RBFInterpolator.__new__", {"kernel", "epsilon"}, 2};

    // Both arguments convert before either is judged, and an unknown kernel
    // is reported before a bad epsilon.
    static std::optional<RBFCore> make_core(PyObject* const* matched) {
        // A null entry in matched means the argument was left out, and the default set here stays.
        // The defaults must agree with the signature in class_doc.
        std::string_view kernel_text = "gaussian";
        double epsilon = 1.0;
        // The first failed conversion ends the test, so epsilon is not looked at when the kernel
        // is not a str, and the converter's own exception is the one that is raised.
        if ((matched[0] != nullptr && !convert_kernel_text(matched[0], kernel_text)) ||
            (matched[1] != nullptr && !convert_float_argument("epsilon", matched[1], epsilon))) {
            return std::nullopt;
        }
        Result<RBFKernel> kernel = parse_rbf_kernel(kernel_text);
        if (!kernel.ok()) {
            raise_core_failure(kernel.error());
            return std::nullopt;
        }
        // Only now is epsilon judged, so a call with both an unknown kernel and a bad epsilon has
        // already returned with the kernel's error.
        Result<RBFCore> core = RBFCore::create(kernel.value(), epsilon);
        if (!core.ok()) {
            raise_core_failure(core.error());
            return std::nullopt;
        }
        return std::move(core.value());
    }

    // The canonical kernel name parses back to the same kernel.
    static PyObject* constructor_arguments(const RBFCore& core) {
        // The pair follows the order of constructor_parameters, so it can be passed straight back
        // to the constructor. Epsilon goes as a full double, not as the two decimals that repr
        // prints.
        return Py_BuildValue("(sd)", rbf_kernel_name(core.kernel()), core.epsilon());
    }

    // The weights solve the system of this kernel and epsilon only.
    static std::vector<std::size_t> state_parameters(const RBFCore& core) {
        return {static_cast<std::size_t>(core.kernel()), state_bits(core.epsilon())};
    }
};
using Object = InterpolatorObject<RBFCore>;

// The core reads both converted arrays and copies what it keeps; they are
// released on return.
PyObject* fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"RBFInterpolator.fit", {"x", "y"}};
    // Fitting changes the core, hence exclusive access; get_weights only reads and takes a const
    // core under shared access.
    return run_method<RBFCore, Access::exclusive>(
        self, parameters, args, nargs, kwnames, [](RBFCore& core, PyObject** matched) -> PyObject* {
            std::vector<double> x, y;
            // x converts first, and a bad x returns before y is touched. Lengths are not compared
            // here: both vectors go to core.fit as they are.
            if (!convert_list_argument("x", matched[0], x) || !convert_list_argument("y", matched[1], y)) {
                return nullptr;
            }
            // The inner lambda uses only the core and the two vectors, no Python object, so it can
            // run without the interpreter lock. The result becomes None or an exception after it
            // has returned.
            return none_or_raise(fit_without_lock<RBFClass>(x.size(), [&] { return core.fit(x, y); }));
        });
}

PyObject* get_weights(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const Parameters parameters{"RBFInterpolator.get_weights", {}};
    return run_method<RBFCore, Access::shared>(
        self, parameters, args, nargs, kwnames, [](const RBFCore& core, PyObject**) -> PyObject* {
            // Tested before the weights are read, so an unfitted object raises instead of
            // returning an empty list.
            if (!core.fitted()) return raise_core_failure(to_message(errors::not_fitted(errors::fit_xy_hint)));
            return list_from_values(core.weights());
        });
}

PyObject* repr(PyObject* self) {
    // Epsilon is rounded for display: 0.123 prints as 0.12, so two objects with the same text may
    // still differ. The leading std::string makes each + a string concatenation, not arithmetic on
    // char pointers.
    return represent<RBFCore>(self, [](const RBFCore& core) -> std::string {
        std::string text = std::string("RBFInterpolator(kernel='") + rbf_kernel_name(core.kernel()) +
                           "', epsilon=" + format_fixed(core.epsilon(), 2) + ", ";
        if (!core.fitted()) return text + "not fitted)";
        return text + "fitted with " + std::to_string(core.center_count()) + " points)";
    });
}

// The interpreter takes the first line, up to the "--" marker, as the text signature and shows
// only the rest as the docstring. It needs the class name and the blank line exactly so.
constexpr const char* class_doc =
    "RBFInterpolator(kernel=\"gaussian\", epsilon=1.0)\n"
    "--\n"
    "\n"
    "A thin Python layer around the shared RBF core implementation.";

constexpr const char* fit_doc =
    "fit($self, x, y)\n"
    "--\n"
    "\n";

constexpr const char* get_weights_doc =
    "get_weights($self)\n"
    "--\n"
    "\n";

// The example by hand: with the linear kernel the fit gives 3*|x| + |x - 1|, which is 1 at 0 and 3
// at 1. Its slopes are -3 - 1 = -4 at -1, 3 - 1 = 2 from 0 up to 1, and 3 + 1 = 4 from 1 on.
constexpr const char* derivative_doc =
    "derivative($self, x, order=1)\n"
    "--\n"
    "\n"
    "Derivative of the sum of basis functions\n"
    "\n"
    "The sum of the kernels' derivatives in closed form, for orders 0, 1 and 2;\n"
    "order 0 gives the values of calling the interpolator, to the bit. Outside\n"
    "the data the sum is differentiated as anywhere else. Where a kernel is not\n"
    "smooth at its centre: the linear kernel takes the slope of the piece on\n"
    "the right there (a centre belongs to the piece on its right), and its\n"
    "second derivative is 0; the thin plate spline r**2*log(r) has a\n"
    "continuous first derivative, but its second derivative is -inf times the\n"
    "sign of the centre's weight at the centre.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "x : float, numpy.ndarray or sequence of float\n"
    "    Points to differentiate at, as for calling the interpolator\n"
    "order : int, optional\n"
    "    Order of the derivative, 0, 1 or 2, default 1\n"
    "\n"
    "Returns\n"
    "-------\n"
    "float, numpy.ndarray or list of float\n"
    "    The derivatives, shaped as the result of calling the interpolator;\n"
    "    NaN where x is NaN\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If the interpolator is not fitted, order is negative, or order is 3\n"
    "    or more (\"RBF derivatives are available for orders 0, 1 and 2, got\n"
    "    {order}\")\n"
    "TypeError\n"
    "    If order is not an integer\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = RBFInterpolator(\"linear\")\n"
    ">>> interp.fit([0.0, 1.0], [1.0, 3.0])\n"
    ">>> interp.derivative([-1.0, 0.0, 0.5, 1.0])\n"
    "[-4.0, 2.0, 2.0, 4.0]";

// The same fit, 3*|x| + |x - 1|, integrates to 1.5 + 0.5 = 2 from 0 to 1, and to 6 + 1 = 7 from 0
// to 2.
constexpr const char* integral_doc =
    "integral($self, a, b)\n"
    "--\n"
    "\n"
    "Definite integral of the sum of basis functions from a to b\n"
    "\n"
    "Each kernel integrated in closed form: the Gaussian through erf and erfc,\n"
    "the multiquadrics through asinh and log1p, the thin plate spline through\n"
    "log and log1p, the linear kernel exactly; short Gaussian spans far from a\n"
    "centre take a 10-point Gauss-Legendre rule, where the erf difference would\n"
    "cancel. Outside the data the sum is integrated as anywhere else.\n"
    "integral(b, a) is exactly -integral(a, b), and integral(a, a) is 0; an\n"
    "array of b gives the integrals from a, each the bits of a single call.\n"
    "\n"
    TAVREL_INTEGRAL_ARGUMENTS_DOC
    "Examples\n"
    "--------\n"
    ">>> interp = RBFInterpolator(\"linear\")\n"
    ">>> interp.fit([0.0, 1.0], [1.0, 3.0])\n"
    ">>> interp.integral(0.0, [1.0, 2.0])\n"
    "[2.0, 7.0]";

// The table stores every function as a PyCFunction, and the interpreter casts it back by its
// flags. The flags must therefore match the real signature, which the compiler cannot check
// through this cast.
#define TAVREL_FASTCALL(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))
PyMethodDef methods[] = {
    {"fit", TAVREL_FASTCALL(fit), METH_FASTCALL | METH_KEYWORDS, fit_doc},
    {"get_weights", TAVREL_FASTCALL(get_weights), METH_FASTCALL | METH_KEYWORDS, get_weights_doc},
    derivative_method<RBFClass>(derivative_doc),
    integral_method<RBFClass>(integral_doc),
    reduce_method<RBFClass>(),
    setstate_method<RBFClass>(),
    {nullptr, nullptr, 0, nullptr},
};
#undef TAVREL_FASTCALL

// PyVectorcall_Call forwards to the vectorcall pointer stored in the object itself. The type keeps
// using the methods table after creation, so that table must be static.
PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_interpolator<RBFClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&delete_interpolator<RBFCore>)},
    {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_doc, const_cast<char*>(class_doc)},
    {Py_tp_methods, methods},
    {Py_tp_members, shared_members()},
    {0, nullptr},
};

}  // namespace

// The part after the dot is also the attribute name under which create_module adds the class. The
// size must be that of the whole object, since the interpreter allocates instances from it.
PyType_Spec rbf_interpolator_spec = {
    "tavrel.RBFInterpolator",
    static_cast<int>(sizeof(Object)),
    0,
    interpolator_type_flags,
    slots,
};

}  // namespace tavrel::python
