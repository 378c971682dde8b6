#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace morv_compiler {

// Identifies a tensor of the compiled graph.
struct TensorId {
    std::uint64_t value;

    friend bool operator==(TensorId, TensorId) = default;
};

// Identifies an operation of the compiled graph.
struct OpId {
    std::uint64_t value;

    friend bool operator==(OpId, OpId) = default;
};

std::ostream& operator<<(std::ostream& out, TensorId id);
std::ostream& operator<<(std::ostream& out, OpId id);

} // namespace morv_compiler

template <>
struct std::hash<morv_compiler::TensorId> {
    [[nodiscard]] std::size_t operator()(morv_compiler::TensorId id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
