#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when a public declaration of the installed headers is missing from the API reference.

Doxygen leaves out, without a warning, a free function declared in a header that has no `@file`
comment, and a declaration it cannot parse; a reference that builds without a warning may still
lack them. This check reads the declarations straight from the headers and looks each one up in
Doxygen's XML output (GENERATE_XML), naming every one it does not find.

What it covers, read from each header with comments, string literals and preprocessor lines
removed, by brace depth:
  - every record at namespace scope or nested in a record: `struct X`, `class X`, `enum X`,
    `enum class X` (and `enum struct X`) with a body, by qualified name; forward declarations and
    specialisations of other namespaces' templates (`struct std::hash<...>`) are left out;
  - every free function at namespace scope, declared or defined there (templates, operators and
    overloads included), by qualified name and its parameters as written, so each overload is
    looked up on its own.
Every header must also carry its `/// @file` comment, so that its page and its global members are
in the reference: a header without one is named too.
Not covered: members of records (Doxygen warns for an undocumented member of a documented
record), hidden friends, variables, type aliases and using-declarations.

Usage: check-api-reference.py --xml <doxygen xml folder> <include folder>...
Exit status: 0 when every declaration is in the reference, 1 when any is missing (each named on a
line of its own), 2 on bad usage or unreadable input.
"""

from __future__ import annotations

import argparse
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass

RECORD_KEYWORDS = ("struct", "class", "enum")


@dataclass(frozen=True)
class Declaration:
    """One declaration of a header: its kind, qualified name and, for a function, parameters."""

    kind: str  # "record" or "function"
    name: str  # e.g. "morv_runtime::HostLayout" or "morv_runtime::operator<<"
    params: tuple[str, ...] = ()
    where: str = ""
    written: str = ""  # the parameters as the header writes them, for the report

    def key(self) -> tuple[str, str, tuple[str, ...]]:
        return (self.kind, self.name, self.params)

    def describe(self) -> str:
        if self.kind == "record":
            return f"{self.where}: record {self.name}"
        return f"{self.where}: function {self.name}({self.written})"


def squeeze(text: str) -> str:
    """The text without whitespace, so that spellings that differ only in spacing compare equal."""
    return re.sub(r"\s+", "", text)


def strip_code(text: str) -> str:
    """The header without comments, string and character literals and preprocessor lines; line
    breaks are kept so that positions still name their line."""
    out: list[str] = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif text[i] == '"' or (text[i] == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A literal; a quote after a digit or letter is a digit separator (0x5'0160).
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            out.append(quote + quote)
            i = j + 1
        elif text[i] == "#" and text[text.rfind("\n", 0, i) + 1 : i].strip() == "":
            # A preprocessor line, with its continuations.
            j = i
            while True:
                end = text.find("\n", j)
                if end < 0:
                    j = n
                    break
                if text[end - 1] != "\\":
                    j = end
                    break
                j = end + 1
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def split_top_level(text: str, separator: str) -> list[str]:
    """`text` split at each `separator` outside (), [], {} and <> brackets."""
    parts: list[str] = []
    depth = 0
    start = 0
    for i, char in enumerate(text):
        if char in "([{<":
            depth += 1
        elif char in ")]}>":
            depth -= 1
        elif char == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def matching(text: str, open_at: int) -> int:
    """The index of the bracket that closes the one at `open_at`."""
    pairs = {"(": ")", "[": "]", "{": "}", "<": ">"}
    opener = text[open_at]
    closer = pairs[opener]
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == opener:
            depth += 1
        elif text[i] == closer:
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def without_requires_clause(text: str) -> str:
    """The text after a requires-clause's expression: parenthesised expressions and concept-ids
    (`std::integral<T>`) joined by && or ||."""
    while True:
        text = text.lstrip()
        if text.startswith("("):
            text = text[matching(text, 0) + 1 :]
        else:
            match = re.match(r"[\w:]+\s*", text)
            text = text[match.end() :] if match else text
            if text.startswith("<"):
                text = text[matching(text, 0) + 1 :]
        text = text.lstrip()
        if text.startswith(("&&", "||")):
            text = text[2:]
        else:
            return text


def without_prefixes(statement: str) -> str:
    """The statement without its attributes (`[[nodiscard]]`) and template heads (`template <...>`,
    with a requires-clause up to the declaration's start)."""
    text = statement.strip()
    while True:
        if text.startswith("[["):
            text = text[text.find("]]") + 2 :].strip()
        elif text.startswith("template"):
            open_at = text.find("<")
            text = text[matching(text, open_at) + 1 :].strip()
            if re.match(r"requires\b", text):
                text = without_requires_clause(text[len("requires") :])
        else:
            return text


def function_of(statement: str) -> tuple[str, tuple[str, ...], str] | None:
    """The name, the parameters (without spaces) and the parameters as written of the function
    that a namespace-scope statement declares, or None when it declares something else (a
    variable, an alias, a static_assert, ...)."""
    text = without_prefixes(statement)
    skipped = r"(using|typedef|static_assert|friend|namespace|extern\s+template)\b"
    if not text or re.match(skipped, text):
        return None
    # An operator's symbol (`operator<<`, `operator()`) holds brackets: set it aside first.
    operators: list[str] = []

    def set_aside(match: re.Match[str]) -> str:
        operators.append(match.group(1))
        return f"operator_{len(operators) - 1}_"

    text = re.sub(r"\boperator\s*(\(\)|\[\]|[^\w\s(]+)", set_aside, text)
    # The declarator's parameter list: the first top-level "(" after the name, with no "=" or
    # "{" before it (those make a variable).
    depth = 0
    for i, char in enumerate(text):
        if char in "<[":
            depth += 1
        elif char in ">]":
            depth -= 1
        elif depth == 0 and char in "={":
            return None
        elif depth == 0 and char == "(":
            head = text[:i].rstrip()
            name_match = re.search(r"~?[A-Za-z_]\w*$", head)
            if not name_match:
                return None
            name = name_match.group(0)
            if set_aside_name := re.fullmatch(r"operator_(\d+)_", name):
                name = "operator" + squeeze(operators[int(set_aside_name.group(1))])
            elif head[: name_match.start()].strip() == "":
                return None  # a call, or a statement with no return type
            close = matching(text, i)
            inside = text[i + 1 : close].strip()
            written = re.sub(r"\s+", " ", inside)
            if inside in ("", "void"):
                return name, (), ""
            params = []
            for param in split_top_level(inside, ","):
                param = split_top_level(param, "=")[0]  # the default value is not compared
                params.append(squeeze(param))
            return name, tuple(params), written
    return None


def record_of(statement: str) -> str | None:
    """The name of the record that a statement opens with its body, or None."""
    text = without_prefixes(statement)
    match = re.match(r"(?:struct|class|enum(?:\s+(?:class|struct))?)\s+(?:\[\[.*?\]\]\s*)?"
                     r"([A-Za-z_][\w:]*)(\s*<)?", text)
    if not match or match.group(2):
        return None  # not a record, or a specialisation (`struct std::hash<...>`)
    name = match.group(1)
    if "::" in name:
        return None  # a record of another namespace, defined here
    return name


def declarations(path: pathlib.Path, shown_as: str) -> list[Declaration]:
    """The namespace-scope functions and the records of one header."""
    text = strip_code(path.read_text(encoding="utf-8"))
    found: list[Declaration] = []
    # The open scopes, innermost last: [kind, name, access] with kind "namespace", "record" or
    # "other" (a function body, an initializer, an enum's enumerators, ...), and for a record the
    # access of what is declared at this point of its body.
    scopes: list[list[str]] = []
    statement_start = 0

    def qualified(name: str) -> str:
        names = [scope[1] for scope in scopes if scope[0] in ("namespace", "record")]
        return "::".join(names + [name])

    def at_namespace_scope() -> bool:
        return all(scope[0] == "namespace" for scope in scopes)

    def public_scope() -> bool:
        """Whether a record declared here is public: within namespaces and public record parts."""
        return all(scope[0] == "namespace" or (scope[0] == "record" and scope[2] == "public")
                   for scope in scopes)

    def start_of(statement: str, end: int) -> int:
        return end - len(statement) + len(statement) - len(statement.lstrip())

    def line_of(index: int) -> str:
        return f"{shown_as}:{text.count(chr(10), 0, index) + 1}"

    def note_function(statement: str, end: int) -> None:
        if at_namespace_scope() and (function := function_of(statement)) is not None:
            found.append(Declaration("function", qualified(function[0]), function[1],
                                     line_of(start_of(statement, end)), function[2]))

    i = 0
    while i < len(text):
        char = text[i]
        if char == "(":
            i = matching(text, i) + 1  # a parameter list or an attribute argument: no scopes
            continue
        if char == "{":
            statement = text[statement_start:i]
            stripped = without_prefixes(statement)
            namespace = re.match(r"(?:inline\s+)?namespace\s*([\w:]*)\s*$", stripped)
            record = record_of(statement)
            if namespace and at_namespace_scope():
                scopes.append(["namespace", namespace.group(1), ""])
            elif record is not None and public_scope():
                found.append(Declaration("record", qualified(record),
                                         where=line_of(start_of(statement, i))))
                if stripped.startswith("enum"):
                    scopes.append(["other", record, ""])
                else:
                    default_access = "private" if stripped.startswith("class") else "public"
                    scopes.append(["record", record, default_access])
            elif record is not None:
                scopes.append(["record", record, "private"])
            else:
                note_function(statement, i)
                scopes.append(["other", "", ""])
            statement_start = i + 1
        elif char == "}":
            if scopes:
                scopes.pop()
            statement_start = i + 1
        elif char == ";":
            note_function(text[statement_start:i], i)
            statement_start = i + 1
        elif char == ":" and scopes and scopes[-1][0] == "record":
            access = re.fullmatch(r"\s*(public|private|protected)\s*", text[statement_start:i])
            if access:
                scopes[-1][2] = access.group(1)
                statement_start = i + 1
        i += 1
    return found


def element_text(element: ElementTree.Element | None) -> str:
    return "" if element is None else "".join(element.itertext())


def documented(xml_dir: pathlib.Path) -> set[tuple[str, str, tuple[str, ...]]]:
    """The records and free functions that the reference holds, keyed as Declaration.key()."""
    index_path = xml_dir / "index.xml"
    if not index_path.is_file():
        raise OSError(f"{index_path}: no such file; is GENERATE_XML on?")
    keys: set[tuple[str, str, tuple[str, ...]]] = set()
    index = ElementTree.parse(index_path).getroot()
    for compound in index.iter("compound"):
        kind = compound.get("kind")
        if kind in ("struct", "class"):
            keys.add(("record", element_text(compound.find("name")), ()))
        if kind not in ("namespace", "struct", "class", "file"):
            continue
        tree = ElementTree.parse(xml_dir / f"{compound.get('refid')}.xml").getroot()
        for definition in tree.iter("compounddef"):
            # A file's own members are those of the global namespace.
            owner = "" if kind == "file" else element_text(definition.find("compoundname")) + "::"
            for member in definition.iter("memberdef"):
                member_name = element_text(member.find("name"))
                if member.get("kind") == "enum":
                    keys.add(("record", owner + member_name, ()))
                elif member.get("kind") == "function" and kind in ("namespace", "file"):
                    params = []
                    for param in member.findall("param"):
                        written = element_text(param.find("type"))
                        written += element_text(param.find("declname"))
                        written += element_text(param.find("array"))
                        params.append(squeeze(written))
                    if params == ["void"]:
                        params = []
                    keys.add(("function", owner + squeeze(member_name), tuple(params)))
    return keys


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xml", required=True, type=pathlib.Path, help="Doxygen's XML folder")
    parser.add_argument("include", nargs="+", type=pathlib.Path, help="an installed include folder")
    args = parser.parse_args()

    try:
        reference = documented(args.xml)
        found: list[Declaration] = []
        without_file_comment: list[str] = []
        for folder in args.include:
            for header in sorted(folder.rglob("*.hpp")):
                shown_as = str(header.relative_to(folder))
                if not re.search(r"^\s*///\s*@file\b", header.read_text(encoding="utf-8"), re.M):
                    without_file_comment.append(shown_as)
                found += declarations(header, shown_as)
    except (OSError, ElementTree.ParseError) as error:
        print(f"check-api-reference: {error}", file=sys.stderr)
        return 2

    for shown_as in without_file_comment:
        print(f"no /// @file comment: {shown_as}", file=sys.stderr)
    missing = [declaration for declaration in found if declaration.key() not in reference]
    for declaration in missing:
        print(f"not in the API reference: {declaration.describe()}", file=sys.stderr)
    records = sum(declaration.kind == "record" for declaration in found)
    print(f"check-api-reference: {records} records and {len(found) - records} free functions in "
          f"the headers, {len(missing)} missing from the reference")
    return 1 if missing or without_file_comment else 0


if __name__ == "__main__":
    sys.exit(main())
