#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Doxygen's input filter for the public headers: writes a header with each `#include` of a `.def`
table replaced by the table's rows, found under a folder above the header as the include names it.

Doxygen reads an included file for its macros only, never into the including file, so an enum
whose enumerators a table makes would show none of them. Inlined, the table's rows expand through
the macro the header defines for them (EXPAND_AS_DEFINED in cmake/docs.cmake), and the `///`
comment above each row documents its enumerator. The rows and their comments are written on the
include's one line, so every line after it keeps its number in the reference. Every other line
passes through as it is."""

import re
import sys
from pathlib import Path

TABLE_INCLUDE = re.compile(r"\s*#\s*include\s*[<\"]([^>\"]+\.def)[>\"]\s*")


def table_rows(header: Path, name: str) -> str:
    """The table's rows on one line, each after its `///` comment written as `/** @brief ... */`
    (a one-line `///` comment is a brief description); the table's plain comments, for its
    readers, are left out."""
    for folder in header.resolve().parents:
        table = folder / name
        if table.is_file():
            break
    else:
        sys.exit(f"{header}: no {name} in any folder above it")
    pieces: list[str] = []
    for line in table.read_text(encoding="utf-8").splitlines():
        text = line.strip()
        if text.startswith("///"):
            if "*/" in text:
                sys.exit(f"{table}: a row's comment holds */")
            pieces.append(f"/** @brief {text[3:].strip()} */")
        elif text and not text.startswith("//"):
            pieces.append(text)
    return " ".join(pieces) + "\n"


def main() -> None:
    header = Path(sys.argv[1])
    for line in header.read_text(encoding="utf-8").splitlines(keepends=True):
        match = TABLE_INCLUDE.fullmatch(line)
        sys.stdout.write(table_rows(header, match[1]) if match else line)


if __name__ == "__main__":
    main()
