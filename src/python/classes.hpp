// The type specifications of the interpolator classes, one per class file.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tavrel::python {

extern PyType_Spec linear_interpolator_spec;
extern PyType_Spec quadratic_interpolator_spec;

}  // namespace tavrel::python
