// SPDX-License-Identifier: Apache-2.0
// The page map's options against the map it draws, through the tool's command line: a range of
// pages outside the map is bad input, told in one line before any picture is written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PageMap, PagesOutsideTheMapAreBadInput) {
    struct Row {
        const char* name;
        const char* pages;
        int status;
        const char* err;
    };

    // The self-test graph has pages 0, 1 and the command page 2.
    const Row rows[] = {
        {"the last page", "2", 0, ""},
        {"one past the last", "3", 2, "morv-inspect: --pages 3: the map has pages 0..2\n"},
        {"far past", "99", 2, "morv-inspect: --pages 99: the map has pages 0..2\n"},
        {"a range that ends past", "1..7", 2,
         "morv-inspect: --pages 1..7: the map has pages 0..2\n"},
        {"a range wholly past", "5..9", 2, "morv-inspect: --pages 5..9: the map has pages 0..2\n"},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("morv-inspect-page-map-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = dir / "map.svg";
        fs::remove(svg);
        const std::string line = "cd '" MORV_SOURCE_DIR "' && '" MORV_INSPECT "' map --svg '"
                                 + svg.string() + "' --pages " + row.pages
                                 + " examples/graphs/self-test.json > '" + (dir / "out").string()
                                 + "' 2> '" + (dir / "err").string() + "' < /dev/null";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.status);
        EXPECT_EQ(read_file(dir / "err"), row.err);
        EXPECT_EQ(read_file(dir / "out"), "");
        // Bad input writes no picture.
        EXPECT_EQ(fs::exists(svg), row.status == 0);
    }
    fs::remove_all(dir);
}

} // namespace
