// HermiteInterpolator: the Python face of HermiteCore.
#include "binding.hpp"
#include "classes.hpp"
#include "core/hermite_core.hpp"

namespace tavrel::python {

namespace {

struct HermiteClass {
    using Core = HermiteCore;
    static constexpr const char* name = "HermiteInterpolator";
    static constexpr int fit_order = 2;  // the divided-difference table on doubled nodes
};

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

PyMethodDef methods[] = {
    method("fit", fit_from_lists<HermiteClass, "x", "y", "dy">, fit_doc),
    method("get_coefficients",
           list_getter<HermiteClass, "get_coefficients", &HermiteCore::coefficients, &errors::fit_xy_dy_hint>,
           get_coefficients_doc),
    reduce_method<HermiteClass>(),
    setstate_method<HermiteClass>(),
    end_of_methods,
};

}  // namespace

PyType_Spec hermite_interpolator_spec = interpolator_spec<HermiteClass>(repr, class_doc, methods);

}  // namespace tavrel::python
