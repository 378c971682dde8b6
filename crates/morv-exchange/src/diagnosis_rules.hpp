// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pieces of a refusal. Each operation is one body that checks its arguments through rule
// functions that name the rule they test; at the check that fails, the body returns the diagnosis,
// built there from the rule and its place. An entry point whose error is the narrower
// ExchangeError takes it from that diagnosis, so an operation and its diagnosis make the same
// checks in the same order by construction.

#include "send_operand_error.hpp"

#include <morv/exchange/diagnosis.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace morv_exchange {

// A rule broken, the value that broke it and the bound the rule holds it to.
struct BrokenRule {
    DiagnosisRule rule;
    std::uint64_t value;
    std::uint64_t limit;
};

// What the refusing operation returns when `rule` breaks: the error its row of the table names.
// Each error's rows are one run of case labels before one return, the shape that the compiler
// inlines and folds away where a caller's rules share one error; a switch of a case a row is left
// a call in the program assemblers, and a lookup table costs the packet builders up to a fifth.
[[nodiscard]] constexpr ExchangeError error_of(DiagnosisRule rule) noexcept {
#define MORV_DIAGNOSIS_RULE(name, place, error) MORV_RULE_OF_##error(name)
#define MORV_RULE_LABEL(name) case DiagnosisRule::name:
#define MORV_RULE_NO_LABEL(name)
    switch (rule) {
#define MORV_RULE_OF_host_packet MORV_RULE_LABEL
#define MORV_RULE_OF_send_operand MORV_RULE_NO_LABEL
#include <morv/exchange/diagnosis_rules.def>
        return ExchangeError::host_packet();
#undef MORV_RULE_OF_host_packet
#undef MORV_RULE_OF_send_operand
#define MORV_RULE_OF_host_packet MORV_RULE_NO_LABEL
#define MORV_RULE_OF_send_operand MORV_RULE_LABEL
#include <morv/exchange/diagnosis_rules.def>
        return SEND_OPERAND_ERROR;
#undef MORV_RULE_OF_host_packet
#undef MORV_RULE_OF_send_operand
    }
#undef MORV_RULE_NO_LABEL
#undef MORV_RULE_LABEL
#undef MORV_DIAGNOSIS_RULE
    // Only the rule functions make rules, each one of the rows.
    std::unreachable();
}

[[nodiscard]] constexpr Diagnosis diagnosis_of(const BrokenRule& broken,
                                               std::optional<DiagnosedPacket> packet = std::nullopt,
                                               std::optional<DiagnosedSend> send = std::nullopt) {
    return Diagnosis{.rule = broken.rule,
                     .error = error_of(broken.rule),
                     .value = broken.value,
                     .limit = broken.limit,
                     .packet = packet,
                     .send = send};
}

// The refusal of an operation whose rule `broken` broke, at `packet` or `send`. Cold: most runs
// pass, and the refusal is kept out of the checks' way.
[[nodiscard, gnu::cold]] constexpr std::unexpected<Diagnosis>
refuse(const BrokenRule& broken, std::optional<DiagnosedPacket> packet = std::nullopt,
       std::optional<DiagnosedSend> send = std::nullopt) {
    return std::unexpected(diagnosis_of(broken, packet, send));
}

// What a diagnose_* entry point returns: the why of a refusal, or none.
template <typename T>
[[nodiscard]] std::optional<Diagnosis> why(std::expected<T, Diagnosis>&& result) {
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

} // namespace morv_exchange
