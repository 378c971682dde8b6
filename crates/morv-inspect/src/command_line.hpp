// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the tool does with a command's arguments around CLI11's parse: an empty value given with
// "=" kept as a value, and the option nearest to one that the command does not have.

#include <CLI/CLI.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morv_inspect {

// `arguments` (those after the program's name) in the reverse order that CLI11's parse takes,
// "--name=" of an option of `command` that takes a value made "--name" and an empty value: CLI11
// would otherwise take the next argument, a file name, as the value.
[[nodiscard]] std::vector<std::string> reversed_arguments(const CLI::App& command,
                                                          std::span<char* const> arguments);

// For the first of `arguments` that names no option of `command`: "unknown option --TYPED; did you
// mean --NAME?" with the option of `command` nearest to it, when one is near enough to be the one
// meant.
[[nodiscard]] std::optional<std::string> option_hint(const CLI::App& command,
                                                     std::span<char* const> arguments);

} // namespace morv_inspect
