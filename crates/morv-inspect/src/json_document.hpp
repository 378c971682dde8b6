// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every command writes under --json: one document whose "format" names the command and whose
// "version" changes when a field changes meaning or goes away (docs/schemas/ has the schema of
// each). Numbers as docs/graph-format.md says for JSON: addresses, offsets and device words as "0x"
// strings, every other number as a JSON number. A refusal is a document with a "refusal" object:
// its kind, the error and the diagnosis as the text says them, and the diagnosis's fields.

#include <morv/exchange/diagnosis.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace morv_inspect {

// The version every document carries; one for all commands, so that a reader checks one number.
inline constexpr int JSON_VERSION = 1;

// What `value`'s printer writes: a message, a diagnosis or a debug form, word for word.
template <typename T>
[[nodiscard]] std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// {"format": "morv-inspect/<command>", "version": JSON_VERSION}, to which a command adds its
// fields.
[[nodiscard]] nlohmann::json json_document(std::string_view command);

// The document, indented, on one line per field; names that are not UTF-8 cannot be JSON text, so
// the replacement character stands in for their bad bytes.
void print_json(std::ostream& out, const nlohmann::json& document);

// The command's document with `refusal`, one of the *_refusal_json objects below.
void print_refusal_json(std::ostream& out, std::string_view command, nlohmann::json refusal);

// "0x..." for an address or offset, a JSON number for anything else.
[[nodiscard]] nlohmann::json number_json(std::uint64_t value, bool address);

// The index, or null.
[[nodiscard]] nlohmann::json optional_json(const std::optional<std::size_t>& value);

// packet_address, zero_read_address, command_tile and command_address.
[[nodiscard]] nlohmann::json placement_json(const morv_runtime::ProgramPlacement& placement);

// direction, tile, tile_address, host_offset and bytes.
[[nodiscard]] nlohmann::json transfer_json(const morv_runtime::HostTransfer& transfer);

// The exchange layer's diagnosis: rule, value, limit, its text, and the packet or send at fault.
[[nodiscard]] nlohmann::json exchange_json(const morv_exchange::Diagnosis& diagnosis);

// A program of a laid-out graph that could not be assembled or run: its side, transfer, role,
// binding and slice, the assembler's error and the exchange layer's diagnosis.
[[nodiscard]] nlohmann::json program_json(const morv_runtime::ProgramDiagnosis& program);

// Refusals, one kind each: the builder's of a graph ("layout"); the planner's or assembler's of one
// transfer, with the diagnosis line's text where there is one ("transfer"); a program of a layout
// that could not be assembled ("program"); the checker's error ("check").
[[nodiscard]] nlohmann::json layout_refusal_json(const morv_runtime::LayoutDiagnosis& diagnosis);
[[nodiscard]] nlohmann::json
transfer_refusal_json(const morv_runtime::Error& error, const std::optional<std::string>& diagnosis,
                      const std::optional<morv_exchange::Diagnosis>& exchange);
[[nodiscard]] nlohmann::json program_refusal_json(const morv_runtime::ProgramDiagnosis& program);
[[nodiscard]] nlohmann::json check_refusal_json(const morv_runtime::Error& error);
// Why verify stopped: the layout's, a program's, or ("run") what kept the model from running.
[[nodiscard]] nlohmann::json verify_refusal_json(const morv_model::VerifyError& error);

} // namespace morv_inspect
