// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The identifiers of a compiled graph's tensors and operations.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace morv_compiler {

/// Identifies a tensor of the compiled graph.
struct TensorId {
    /// The tensor's number in the graph.
    std::uint64_t value;

    /// Equal when every field is equal.
    friend bool operator==(TensorId, TensorId) = default;
};

/// Identifies an operation of the compiled graph.
struct OpId {
    /// The operation's number in the graph.
    std::uint64_t value;

    /// Equal when every field is equal.
    friend bool operator==(OpId, OpId) = default;
};

/// Debug form, e.g. `TensorId(7)`.
std::ostream& operator<<(std::ostream& out, TensorId id);

/// Debug form, e.g. `OpId(12)`.
std::ostream& operator<<(std::ostream& out, OpId id);

} // namespace morv_compiler

/// Hashes a TensorId by its number, so that tensors can key unordered containers.
template <>
struct std::hash<morv_compiler::TensorId> {
    /// The hash of the tensor's number.
    [[nodiscard]] std::size_t operator()(morv_compiler::TensorId id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
