// SPDX-License-Identifier: Apache-2.0
#include "command_line.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace morv_inspect {

namespace {

// The name of a long option, without a value given with "=": "--tile" of "--tile=5". Empty for
// anything else.
std::string_view long_name(std::string_view argument) {
    if (!argument.starts_with("--") || argument == "--") {
        return {};
    }
    // Without "=" find returns npos and substr keeps the whole text. The result is a view into the
    // argument's characters and must not outlive them.
    return argument.substr(0, argument.find('='));
}

// The number of single-character edits that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // A single row of the edit table is kept: row[j] is the distance from the first i characters
    // of `a` to the first j of `b`. With i at 0, that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's entry at j - 1, which row[j - 1] has lost by the time it is
        // needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of a deletion, an insertion, and a replacement that is free for equal
            // characters. Two swapped letters cost 2, as from "--tlie" to "--tile".
            row[j] =
                std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::vector<std::string> reversed_arguments(const CLI::App& command,
                                            std::span<char* const> arguments) {
    std::vector<std::string> reversed;
    bool options_end = false;
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        // Stays set from the first "--" on, so later words pass unchanged even when they look like
        // "--name=".
        options_end = options_end || text == "--";
        const std::string_view name = long_name(text);
        // The sizes differ by one only when "=" is the last character: "--tile=" has 7 against a
        // name of 6, "--tile=5" has 8 and "--tile" has 6.
        const CLI::Option* option = options_end || name.empty() || name.size() + 1 != text.size()
                                        ? nullptr
                                        : command.get_option_no_throw(std::string(name));
        if (option != nullptr && option->get_items_expected_max() > 0) {
            // Pushed in reading order; the reversal below puts the empty value before its name, as
            // the parse reads from the back.
            reversed.emplace_back(name);
            reversed.emplace_back();
        } else {
            reversed.emplace_back(text);
        }
    }
    std::ranges::reverse(reversed);
    return reversed;
}

std::optional<std::string> option_hint(const CLI::App& command, std::span<char* const> arguments) {
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (text == "--") {
            break;
        }
        const std::string_view typed = long_name(text);
        if (typed.empty() || command.get_option_no_throw(std::string(typed)) != nullptr) {
            continue;
        }
        // Near enough: a slip of a letter or two, or the start of the option's name.
        std::optional<std::string> nearest;
        // A distance must be below 3, so two edits at most. The strict comparison keeps the first
        // option on a tie.
        std::size_t best = 3;
        for (const CLI::Option* option : command.get_options()) {
            for (const std::string& name : option->get_lnames()) {
                const std::string spelled = "--" + name;
                // A typed start of a name counts as one edit however much is missing: "--pack" is
                // ten insertions short of "--packet-address". It needs more than 3 characters,
                // dashes included, so "--p" is measured by edits.
                const std::size_t distance = typed.size() > 3 && spelled.starts_with(typed)
                                                 ? 1
                                                 : edit_distance(typed, spelled);
                if (distance < best) {
                    best = distance;
                    nearest = spelled;
                }
            }
        }
        // The first unknown name settles the answer: when nothing is near it, later arguments are
        // not looked at.
        if (!nearest) {
            return std::nullopt;
        }
        return "unknown option " + std::string(typed) + "; did you mean " + *nearest + "?";
    }
    return std::nullopt;
}

} // namespace morv_inspect
