// SPDX-License-Identifier: Apache-2.0
#pragma once

// The C++ error values as Python exceptions: morv.ExchangeError for the exchange layer's errors,
// morv.LayoutError for the runtime's, morv.HostMemoryError for the runtime's host memory and
// stream faults, all under morv.Error (python/morv/_errors.py).

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <expected>
#include <optional>
#include <pybind11/pybind11.h>
#include <utility>

namespace morv_python {

namespace py = pybind11;

// An unraised morv.ExchangeError carrying the error's message, variant, value, text, debug form
// and the diagnosis, when there is one.
[[nodiscard]] py::object exchange_error(const morv_exchange::ExchangeError& error,
                                        const std::optional<morv_exchange::Diagnosis>& diagnosis);

// An unraised morv.LayoutError carrying the error's message, kind, the exchange variant that it
// passes on (if any), the diagnosis, when there is one, and the program that was refused, when a
// program of a layout was.
[[nodiscard]] py::object
layout_error(const morv_runtime::Error& error,
             const std::optional<morv_runtime::LayoutDiagnosis>& diagnosis,
             const std::optional<morv_runtime::ProgramDiagnosis>& program = std::nullopt);

// An unraised morv.HostMemoryError carrying the error's message and kind: a fault in host memory
// or a host stream rather than in a layout.
[[nodiscard]] py::object host_memory_error(const morv_runtime::Error& error);

// Raises `exception`, an instance of a morv.Error class, as the pending Python exception.
[[noreturn]] void raise(const py::object& exception);

// The value, or raises the exchange error of the refusal with its diagnosis.
template <class T>
T value_or_raise(std::expected<T, morv_exchange::Diagnosis> result) {
    if (!result) {
        raise(exchange_error(result.error().error, result.error()));
    }
    return std::move(*result);
}

// The value, or raises the exchange error with what `diagnose` finds.
template <class T, class Diagnose>
T value_or_raise(std::expected<T, morv_exchange::ExchangeError> result, Diagnose&& diagnose) {
    if (!result) {
        raise(exchange_error(result.error(), std::forward<Diagnose>(diagnose)()));
    }
    return std::move(*result);
}

// The value, or raises the runtime error without a diagnosis.
template <class T>
T value_or_raise(std::expected<T, morv_runtime::Error> result) {
    if (!result) {
        raise(layout_error(result.error(), std::nullopt));
    }
    return std::move(*result);
}

inline void value_or_raise(const std::expected<void, morv_runtime::Error>& result) {
    if (!result) {
        raise(layout_error(result.error(), std::nullopt));
    }
}

// The value, or raises the host-memory fault.
template <class T>
T host_memory_value_or_raise(std::expected<T, morv_runtime::Error> result) {
    if (!result) {
        raise(host_memory_error(result.error()));
    }
    return std::move(*result);
}

inline void host_memory_value_or_raise(const std::expected<void, morv_runtime::Error>& result) {
    if (!result) {
        raise(host_memory_error(result.error()));
    }
}

} // namespace morv_python
