// SPDX-License-Identifier: Apache-2.0
#include "errors.hpp"

#include <Python.h>
#include <pybind11/stl.h>

namespace morv_python {

namespace {

// The exception classes are plain Python (python/morv/_errors.py), imported before this module.
py::object error_class(const char* name) {
    // An import of a module that is already loaded is just a lookup, so this can run for each
    // error. It needs the GIL, as do all the functions here.
    return py::module_::import("morv._errors").attr(name);
}

} // namespace

py::object exchange_error(const morv_exchange::ExchangeError& error,
                          const std::optional<morv_exchange::Diagnosis>& diagnosis) {
    // Empty optionals become None through the converters of pybind11/stl.h. The keywords must
    // match the Python constructor's parameters.
    return error_class("ExchangeError")(
        error.message(), py::arg("variant") = error.variant(), py::arg("value") = error.value(),
        py::arg("text") = std::string(error.text()), py::arg("debug") = error.debug(),
        py::arg("diagnosis") = diagnosis);
}

py::object layout_error(const morv_runtime::Error& error,
                        const std::optional<morv_runtime::LayoutDiagnosis>& diagnosis,
                        const std::optional<morv_runtime::ProgramDiagnosis>& program) {
    // Stays empty, and so None in Python, unless the runtime error passes on an exchange error.
    std::optional<morv_exchange::ExchangeError::Variant> variant;
    if (const auto exchange = error.exchange_error()) {
        variant = exchange->variant();
    }
    return error_class("LayoutError")(
        error.message(), py::arg("kind") = error.kind(), py::arg("variant") = variant,
        py::arg("diagnosis") = diagnosis, py::arg("program") = program);
}

py::object host_memory_error(const morv_runtime::Error& error) {
    return error_class("HostMemoryError")(error.message(), py::arg("kind") = error.kind());
}

void raise(const py::object& exception) {
    // The type is taken from the instance, so its exact class is raised. The throw then takes over
    // the pending exception and unwinds the C++ frames; pybind11 restores it at the boundary.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

} // namespace morv_python
