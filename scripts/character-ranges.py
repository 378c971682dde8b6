#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the character tables of morv-inspect's terminal text from Python's Unicode database.

    python3 scripts/character-ranges.py > crates/morv-inspect/src/character_ranges.hpp

Three tables of inclusive code point ranges, adjacent ranges merged:
- escaped: format characters (general category Cf) but for the zero-width joiner and non-joiner
  and the visible prepended concatenation marks; line and paragraph separators. Controls and
  noncharacters the code takes itself.
- zero width: combining marks (Mn, Me), the joiners, and the Hangul vowels and final consonants
  that join the syllable before them.
- wide: East_Asian_Width W or F, and the unassigned rest of the ideograph blocks and planes,
  which the Unicode data file gives as W.
"""
import sys
import unicodedata

JOINERS = {0x200C, 0x200D}
PREPENDED_MARKS = set(range(0x0600, 0x0606)) | {0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2,
                                                 0x110BD, 0x110CD}
WIDE_BLOCKS = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD),
               (0x30000, 0x3FFFD)]


def escaped(cp):
    category = unicodedata.category(chr(cp))
    if category in ("Zl", "Zp"):
        return True
    return category == "Cf" and cp not in JOINERS and cp not in PREPENDED_MARKS


def by_code(cp):
    return cp <= 0x9F or 0xFDD0 <= cp <= 0xFDEF or (cp & 0xFFFE) == 0xFFFE


def zero_width(cp):
    return (unicodedata.category(chr(cp)) in ("Mn", "Me") or cp in JOINERS
            or 0x1160 <= cp <= 0x11FF or 0xD7B0 <= cp <= 0xD7FF)


def wide(cp):
    # Python's database gives unassigned code points no width of their own.
    assigned = unicodedata.category(chr(cp)) != "Cn"
    return (assigned and unicodedata.east_asian_width(chr(cp)) in ("W", "F")
            or any(first <= cp <= last for first, last in WIDE_BLOCKS))


def ranges(test):
    found = []
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF or by_code(cp) or not test(cp):
            continue
        if found and found[-1][1] == cp - 1:
            found[-1][1] = cp
        else:
            found.append([cp, cp])
    return found


def table(name, found):
    cells = [f"{{0x{first:X}, 0x{last:X}}}," for first, last in found]
    lines, line = [], "   "
    for cell in cells:
        if len(line) + 1 + len(cell) > 100:
            lines.append(line)
            line = "   "
        line += " " + cell
    lines.append(line)
    return (f"inline constexpr CodePointRange {name}[] = {{\n" + "\n".join(lines) + "\n};\n")


print("// SPDX-License-Identifier: Apache-2.0")
print("#pragma once")
print()
print(f"// Written by scripts/character-ranges.py from Unicode {unicodedata.unidata_version}; "
      "do not edit.")
print("// Inclusive code point ranges in ascending order, for a binary search.")
print()
print("namespace morv_inspect {")
print()
print("struct CodePointRange {")
print("    char32_t first;")
print("    char32_t last;")
print("};")
print()
print("// clang-format off")
print(table("ESCAPED_RANGES", ranges(escaped)))
print(table("ZERO_WIDTH_RANGES", ranges(lambda cp: zero_width(cp) and not escaped(cp))))
print(table("WIDE_RANGES", ranges(lambda cp: wide(cp) and not zero_width(cp) and not escaped(cp))))
print("// clang-format on")
print()
print("} // namespace morv_inspect")
