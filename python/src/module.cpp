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
}
