// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"

#include <morv/version.hpp>

#include <string>

PYBIND11_MODULE(_morv, m) {
    m.doc() = "morv's C++ library: host layout, transfers, tile programs, decoders, diagnoses and "
              "the model's verify.";
    morv_python::bind_package(m);
    morv_python::bind_compiler(m);
    morv_python::bind_exchange(m);
    morv_python::bind_runtime(m);
    morv_python::bind_model(m);
    m.attr("__version__") = std::string{morv_exchange::version()};

    // What `from morv._morv import *` gives, and so what the package morv exports: every name
    // bound above, and the version.
    pybind11::list names;
    for (const pybind11::handle name : m.attr("__dict__")) {
        if (!name.cast<std::string>().starts_with('_')) {
            names.append(name);
        }
    }
    names.append("__version__");
    names.attr("sort")();
    m.attr("__all__") = names;
}
