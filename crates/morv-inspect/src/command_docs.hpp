// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the build makes from the tool's own command table, as CLI11 holds it: the bash completion
// script and the sections of the man page that help2man does not make from --help.

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_inspect {

// The words the shell offers as the value of an option; none for a file name.
struct OptionValues {
    std::string option;
    std::vector<std::string> words;
};

// The bash completion script for `app`'s commands and their options. Of the options that take a
// value, those in `values` complete their words (or a file name); the others take a number and
// complete nothing. A command's graph completes a file name.
void write_bash_completion(std::ostream& out, const CLI::App& app,
                           const std::vector<OptionValues>& values);

// For help2man's --include: a COMMANDS section with every command's --help, and the EXIT STATUS
// section from the footer of `app`'s --help.
void write_man_sections(std::ostream& out, const CLI::App& app);

} // namespace morv_inspect
