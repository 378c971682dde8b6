// SPDX-License-Identifier: Apache-2.0
#include "command_docs.hpp"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace morv_inspect {

namespace {

// Turns a CLI11 command table into a bash completion script and into roff sections for a man page.
// Both writers walk the subcommands through commands(), whose filter accepts every one; CLI11's
// overload without a filter would list only those that a parse had met. Option names for the
// script come from option_names(), while help text for the man page goes through roff(). The
// writers share no state and only append to the stream they are given.
std::vector<const CLI::App*> commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// The long names of `app`'s options, "--json --packet-address ...", in the order it has them;
// those that take a value only, when `taking_value`.
std::string option_names(const CLI::App& app, bool taking_value) {
    std::string names;
    for (const CLI::Option* option : app.get_options()) {
        // Positionals have no dashes to complete. An option that expects at most 0 items is a
        // flag: it stays in the full list but is left out when only those taking a value are
        // wanted.
        if (!option->nonpositional() || (taking_value && option->get_items_expected_max() == 0)) {
            continue;
        }
        for (const std::string& name : option->get_lnames()) {
            names += (names.empty() ? "--" : " --") + name;
        }
    }
    return names;
}

// `text` as roff prints it: a backslash and a minus sign escaped, and a line that would read as
// a request kept as text.
std::string roff(std::string_view text) {
    std::string escaped;
    bool line_start = true;
    for (const char c : text) {
        // A dot or an apostrophe that opens a line marks a roff request, and the zero-width \&
        // before it prevents that: ".json" at a line's start becomes "\&.json", while the dot in
        // "a.json" stays as it is.
        if (line_start && (c == '.' || c == '\'')) {
            escaped += "\\&";
        }
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            // A bare "-" may be typeset as a hyphen, which would spoil option names copied from
            // the page.
            escaped += "\\-";
        } else {
            escaped += c;
        }
        // The text itself starts out as a line start, so callers must write the result at the
        // beginning of an output line.
        line_start = c == '\n';
    }
    return escaped;
}

} // namespace

void write_bash_completion(std::ostream& out, const CLI::App& app,
                           const std::vector<OptionValues>& values) {
    const std::string& tool = app.get_name();
    std::string function = "_" + tool;
    // The function takes the tool's name with underscores for hyphens: "morv-inspect" gives
    // "_morv_inspect".
    std::ranges::replace(function, '-', '_');
    std::string first_words;
    for (const CLI::App* command : commands(app)) {
        // The space after each command also separates the last one from the option names appended
        // below.
        first_words += command->get_name() + ' ';
    }
    first_words += option_names(app, false);

    out << "# bash completion for " << tool << ", made by `" << tool
        << " --bash-completion` from its commands and their options.\n"
        << function << "() {\n"
        << "    local cur prev words cword split\n"
        << "    _init_completion -s || return\n"
        << "    if ((cword == 1)); then\n"
        << "        mapfile -t COMPREPLY < <(compgen -W '" << first_words << "' -- \"$cur\")\n"
        << "        return\n"
        << "    fi\n"
        << "    local options taking_value\n"
        << "    case ${words[1]} in\n";
    for (const CLI::App* command : commands(app)) {
        out << "    " << command->get_name() << ")\n"
            << "        options='" << option_names(*command, false) << "'\n"
            << "        taking_value='" << option_names(*command, true) << "'\n"
            << "        ;;\n";
    }
    out << "    *) return ;;\n"
        << "    esac\n"
        << "    case $prev in\n";
    for (const OptionValues& option : values) {
        // The option is written as a case pattern matched against $prev, so it must carry its
        // dashes as typed.
        out << "    " << option.option << ") ";
        if (option.words.empty()) {
            out << "_filedir";
        } else {
            std::string words;
            for (const std::string& word : option.words) {
                words += (words.empty() ? "" : " ") + word;
            }
            out << "mapfile -t COMPREPLY < <(compgen -W '" << words << "' -- \"$cur\")";
        }
        out << "; return ;;\n";
    }
    // These checks run in order. The blanks around both strings make the match cover whole names,
    // so "--tile" is not found inside "--tile-address". $split is true after "--name=", where
    // neither option names nor graph files belong.
    out << "    esac\n"
        << "    # The other options that take a value take a number: nothing to offer.\n"
        << "    [[ \" $taking_value \" == *\" $prev \"* ]] && return\n"
        << "    $split && return\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
        << "    else\n"
        << "        _filedir json\n"
        << "    fi\n"
        << "}\n"
        << "complete -F " << function << ' ' << tool << '\n';
}

void write_man_sections(std::ostream& out, const CLI::App& app) {
    out << "[COMMANDS]\n";
    const std::string footer = app.get_footer();
    for (const CLI::App* command : commands(app)) {
        // A command's --help opens with its help line and ends with the tool's footer, which
        // has a section of its own here.
        std::string help = command->help(app.get_name());
        // The last occurrence is the one cut, so equal words earlier in the help stay. An empty
        // footer would match at the very end, hence the check on it.
        if (const auto at = help.rfind(footer); !footer.empty() && at != std::string::npos) {
            help.erase(at);
        }
        // .nf keeps the line breaks of the help's columns until .fi. The help has to end in a
        // newline, since .fi is a request only at the start of a line.
        out << ".SS " << command->get_name() << "\n.nf\n" << roff(help) << ".fi\n";
    }
    out << "[EXIT STATUS]\n" << roff(app.get_footer()) << '\n';
}

} // namespace morv_inspect
