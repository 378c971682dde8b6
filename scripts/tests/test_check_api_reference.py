# SPDX-License-Identifier: Apache-2.0
"""The header reader of scripts/check-api-reference.py: the declarations it finds in a header,
and those it must not take for one."""

from __future__ import annotations

import importlib.machinery
import pathlib
import sys
import tempfile
import types
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "check-api-reference.py"
# The script's file name has a hyphen, so it is loaded from its path rather than imported.
loader = importlib.machinery.SourceFileLoader("check_api_reference", str(SCRIPT))
check = types.ModuleType(loader.name)
check.__file__ = str(SCRIPT)
sys.modules[loader.name] = check
loader.exec_module(check)

HEADER = r"""// SPDX-License-Identifier: Apache-2.0
#pragma once
#define NOT_A_FUNCTION(x) { x; }
/// @file
/// A comment with braces { and a declaration: void commented(int);
namespace ns {
inline constexpr unsigned ADDRESS = 0x5'0160; // a digit separator, not a character literal
inline constexpr char QUOTE = '{';
struct Forward;
enum class Rule : unsigned char { A, B };
class Error {
public:
    enum class Kind { Fixed };
    [[nodiscard]] int kind() const noexcept;
    friend bool operator==(const Error&, const Error&) = default;
private:
    struct Hidden {};
};
struct Record {
    int value = 0;
    struct Nested {};
};
std::ostream& operator<<(std::ostream& out, const Record& record);
[[nodiscard]] std::expected<Record, Error>
build(const Graph& graph, std::span<const std::byte> bytes = {}, int n = f(1, 2));
template <std::unsigned_integral T>
[[nodiscard]] constexpr std::optional<T> add(T a, T b) noexcept {
    if (a > b) { return a; } const char* s = "};"; return b;
}
template <typename T> requires std::integral<T> && (sizeof(T) > 1)
T wide(T value);
static_assert(sizeof(Record) > 0);
inline const Record DEFAULT = make(3);
using Alias = Record;
std::string none();
} // namespace ns
template <>
struct std::hash<ns::Record> {
    std::size_t operator()(const ns::Record& record) const noexcept;
};
"""


class HeaderReaderTest(unittest.TestCase):
    def test_finds_records_and_free_functions_and_nothing_else(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            header = pathlib.Path(folder) / "header.hpp"
            header.write_text(HEADER, encoding="utf-8")
            found = check.declarations(header, "header.hpp")
        self.assertEqual(
            [declaration.key() for declaration in found],
            [("record", "ns::Rule", ()),
             ("record", "ns::Error", ()),
             ("record", "ns::Error::Kind", ()),
             ("record", "ns::Record", ()),
             ("record", "ns::Record::Nested", ()),
             ("function", "ns::operator<<", ("std::ostream&out", "constRecord&record")),
             ("function", "ns::build",
              ("constGraph&graph", "std::span<conststd::byte>bytes", "intn")),
             ("function", "ns::add", ("Ta", "Tb")),
             ("function", "ns::wide", ("Tvalue",)),
             ("function", "ns::none", ())])
        self.assertEqual(found[5].describe(),
                         "header.hpp:23: function ns::operator<<(std::ostream& out, "
                         "const Record& record)")


if __name__ == "__main__":
    unittest.main()
