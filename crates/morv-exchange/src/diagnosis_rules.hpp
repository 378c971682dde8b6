// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pieces of a diagnosis and the fault recorders that the operations' bodies report to. Each
// operation is written once and checks its arguments through rule functions that name the rule
// they test; the body hands the rule it meets, with where it met it, to its recorder and refuses.
// The plain entry points pass NoFaults, which keeps nothing and compiles away; the diagnose_*
// entry points pass Verdict, then FirstFault, which keeps the diagnosis, only when the operation
// refuses. An operation and its diagnosis so make the same checks in the same order by
// construction.

#include "send_operand_error.hpp"

#include <morv/exchange/diagnosis.hpp>

#include <cstdint>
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

// The recorder of the plain entry points: keeps nothing, so a body given it is its checks alone.
// `builds`: whether the body goes on to build its result once every check has passed.
struct NoFaults {
    static constexpr bool records = false;
    static constexpr bool builds = true;

    constexpr void record(const BrokenRule& /*broken*/,
                          const std::optional<DiagnosedPacket>& /*packet*/ = std::nullopt,
                          const std::optional<DiagnosedSend>& /*send*/ = std::nullopt) noexcept {}
};

// The plain checks of a body and nothing else: keeps nothing and builds nothing, so a run gives
// only whether the operation passes, as fast as the operation checks.
struct Verdict : NoFaults {
    static constexpr bool builds = false;
};

// The recorder of the diagnose_* entry points: keeps the rule a body refuses on, with its value,
// limit and place. A body refuses at its first recorded rule, so there is only one. The pieces are
// kept apart and made a Diagnosis only when a rule broke: an empty optional Diagnosis made up front
// is cleared word by word, which costs a clean run of a small body more than its checks.
struct FirstFault {
    static constexpr bool records = true;
    static constexpr bool builds = false;

    bool found = false;
    bool has_packet = false;
    bool has_send = false;
    // The place is read only when the flag beside it is set, so it is left as it is until then.
    BrokenRule broken{};
    DiagnosedPacket packet;
    DiagnosedSend send;

// GCC at -O1, as in the sanitizer build, cannot see that a place is copied only out of an
// engaged optional, and warns that it may be uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    constexpr void record(const BrokenRule& rule,
                          const std::optional<DiagnosedPacket>& at_packet = std::nullopt,
                          const std::optional<DiagnosedSend>& at_send = std::nullopt) {
        if (found) {
            return;
        }
        found = true;
        broken = rule;
        if (at_packet) {
            has_packet = true;
            packet = *at_packet;
        }
        if (at_send) {
            has_send = true;
            send = *at_send;
        }
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

// What a diagnose_* entry point returns: the rule that `run(faults)`, an operation's body given a
// recorder, refuses on, or none. Most runs pass, so the body first runs with the plain checks and
// only a refusal runs it again to find where: the same body, so the same verdict.
template <typename Run>
[[nodiscard]] std::optional<Diagnosis> diagnose_run(Run&& run) {
    Verdict verdict;
    if (run(verdict)) {
        return std::nullopt;
    }
    FirstFault faults;
    [[maybe_unused]] const auto result = run(faults);
    if (!faults.found) {
        return std::nullopt;
    }
    return diagnosis_of(faults.broken,
                        faults.has_packet ? std::optional<DiagnosedPacket>(faults.packet)
                                          : std::nullopt,
                        faults.has_send ? std::optional<DiagnosedSend>(faults.send) : std::nullopt);
}

} // namespace morv_exchange
