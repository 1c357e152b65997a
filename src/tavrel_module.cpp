// The module root: creates `tavrel` and registers the classes, nothing more.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>

#include "python/binding.hpp"
#include "python/classes.hpp"

namespace {

using tavrel::python::Ref;

constexpr const char* module_doc =
    "A high-performance Python interpolation library.\n"
    "\n"
    "This module provides various interpolation algorithms optimized for performance,\n"
    "and handles both scalar and NumPy array inputs.\n"
    "\n"
    "Example:\n"
    "    from tavrel import LinearInterpolator\n"
    "    interp = LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0], [0.0, 1.0])\n"
    "    print(interp(0.5))  # 0.5";

// Registration order, which is also the order of __all__. A new class adds
// one line.
PyType_Spec* const class_specs[] = {
    &tavrel::python::linear_interpolator_spec,
    &tavrel::python::lagrange_interpolator_spec,
    &tavrel::python::newton_interpolator_spec,
    &tavrel::python::quadratic_interpolator_spec,
    &tavrel::python::cubic_spline_interpolator_spec,
    &tavrel::python::hermite_interpolator_spec,
    &tavrel::python::least_squares_interpolator_spec,
    &tavrel::python::rbf_interpolator_spec,
    &tavrel::python::chebyshev_interpolator_spec,
};

// m_size 0: the interpreter calls PyInit_tavrel again on a repeated import
// instead of copying a dictionary, so the checks below see every import.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "tavrel",
    module_doc,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The module exists once per process, in the main interpreter: its classes
// are bound to the interpreter that created them.
PyObject* created_module = nullptr;

const char* unqualified_name(const char* spec_name) {
    const char* dot = std::strrchr(spec_name, '.');
    return dot == nullptr ? spec_name : dot + 1;
}

PyObject* create_module() {
    Ref module(PyModule_Create(&module_def));
    if (!module) return nullptr;
    if (!tavrel::python::import_numpy()) return nullptr;

    Ref all(PyList_New(0));
    if (!all) return nullptr;
    for (PyType_Spec* spec : class_specs) {
        Ref type(PyType_FromModuleAndSpec(module.get(), spec, nullptr));
        if (!type) return nullptr;
        const char* name = unqualified_name(spec->name);
        if (PyModule_AddObjectRef(module.get(), name, type.get()) < 0) return nullptr;
        Ref name_object(PyUnicode_FromString(name));
        if (!name_object || PyList_Append(all.get(), name_object.get()) < 0) return nullptr;
    }
    if (PyModule_AddObjectRef(module.get(), "__all__", all.get()) < 0) return nullptr;
    return module.release();
}

}  // namespace

PyMODINIT_FUNC PyInit_tavrel(void) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError, "tavrel cannot be imported in a sub-interpreter");
        return nullptr;
    }
    if (created_module != nullptr) return Py_NewRef(created_module);
    PyObject* module = create_module();
    if (module == nullptr) return nullptr;
    created_module = Py_NewRef(module);
    return module;
}
