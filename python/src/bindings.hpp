// SPDX-License-Identifier: Apache-2.0
#pragma once

// The parts of the extension module morv._morv, one per C++ module, in the order in which the
// module registers them: later parts name the earlier parts' classes.

#include <pybind11/pybind11.h>

namespace morv_python {

void bind_package(pybind11::module_& m);
void bind_compiler(pybind11::module_& m);
void bind_exchange(pybind11::module_& m);
void bind_runtime(pybind11::module_& m);
void bind_model(pybind11::module_& m);

} // namespace morv_python
