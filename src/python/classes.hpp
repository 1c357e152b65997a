// The PyType_Spec of each interpolator class, one per class file.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tavrel::python {

extern PyType_Spec linear_interpolator_spec;
extern PyType_Spec lagrange_interpolator_spec;
extern PyType_Spec newton_interpolator_spec;
extern PyType_Spec hermite_interpolator_spec;
extern PyType_Spec least_squares_interpolator_spec;
extern PyType_Spec rbf_interpolator_spec;
extern PyType_Spec chebyshev_interpolator_spec;
extern PyType_Spec cubic_spline_interpolator_spec;
extern PyType_Spec quadratic_interpolator_spec;

}  // namespace tavrel::python
