// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tool's tests run it as a user does, through the shell: a scratch folder per test, and what a
// command sent to standard output and standard error, with its exit status.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace morv_inspect_tests {

namespace fs = std::filesystem;

// What a command did.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fixture whose tests run commands, each test in a folder of its own under the temporary folder.
class ToolRun : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path()
               / ("morv-inspect-" + std::string(test->test_suite_name()) + "-"
                  + std::to_string(::getpid()) + "-" + test->name());
        fs::create_directories(dir_);
    }

    void TearDown() override { fs::remove_all(dir_); }

    // A file in the test's folder.
    [[nodiscard]] fs::path path(std::string_view name) const { return dir_ / name; }

    void write(std::string_view name, std::string_view text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Runs `command` through the shell in `folder`, standard input from `input`.
    [[nodiscard]] Outcome run_in(const fs::path& folder, const std::string& command,
                                 std::string_view input = "") const {
        write("stdin", input);
        const std::string line = "cd '" + folder.string() + "' && (" + command + ") < '"
                                 + path("stdin").string() + "' > '" + path("stdout").string()
                                 + "' 2> '" + path("stderr").string() + "'";
        const int status = std::system(line.c_str());
        return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                .out = read_file(path("stdout")),
                .err = read_file(path("stderr"))};
    }

    // Runs `command` through the shell in the source folder, standard input from `input`.
    [[nodiscard]] Outcome run(const std::string& command, std::string_view input = "") const {
        return run_in(MORV_SOURCE_DIR, command, input);
    }

    // The tool with `arguments`, in the source folder.
    [[nodiscard]] Outcome inspect(const std::string& arguments, std::string_view input = "") const {
        return run(std::string("'" MORV_INSPECT "' ") + arguments, input);
    }

    // An XPath value of the SVG at `svg`, by xmllint.
    [[nodiscard]] std::string xpath(const fs::path& svg, const std::string& expression) const {
        std::string value =
            run("xmllint --xpath \"" + expression + "\" '" + svg.string() + "'").out;
        value.erase(value.find_last_not_of('\n') + 1);
        return value;
    }

    [[nodiscard]] const fs::path& folder() const { return dir_; }

private:
    fs::path dir_;
};

} // namespace morv_inspect_tests
