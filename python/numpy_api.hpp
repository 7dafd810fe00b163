// SPDX-License-Identifier: MIT
// numpy's C API, shared by the module's files: module.cpp imports it (RS204_IMPORT_NUMPY) when
// the module loads; the other files use the same table.  Creating arrays through it costs a
// fraction of pybind11's array constructors, which matters for calls of a few blocks.
#ifndef RS204_PYTHON_NUMPY_API_HPP
#define RS204_PYTHON_NUMPY_API_HPP

#include <Python.h>

#define PY_ARRAY_UNIQUE_SYMBOL rs204_numpy_api
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#ifndef RS204_IMPORT_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#endif
