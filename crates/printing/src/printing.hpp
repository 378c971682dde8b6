// SPDX-License-Identifier: Apache-2.0
#pragma once

// The numbers and lists of the records' printers. Every record prints the same way: addresses,
// offsets (host, page and stream offsets) and device words in hexadecimal, counts, sizes, indices
// and tile numbers in decimal. Numbers are written with to_chars, so a record reads the same
// whatever number flags (hex, showbase, showpos, uppercase) its stream carries, and the stream's
// flags are never touched.

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_printing {

// `value` in `base` (2 to 36), lower-case and without prefix.
inline void write_digits(std::ostream& out, std::uint64_t value, int base) {
    std::array<char, 64> digits{};
    const char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
    out.write(digits.data(), end - digits.data());
}

inline void write_decimal(std::ostream& out, std::uint64_t value) {
    write_digits(out, value, 10);
}

// "0x" and `value` in upper-case hexadecimal, zero-padded to at least `min_digits` digits, handed
// to `put` piece by piece: the prefix, each padding zero, each digit.
template <typename Put>
void put_hex(Put&& put, std::uint64_t value, int min_digits) {
    std::array<char, 16> digits{};
    const char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    put("0x");
    for (auto pad = min_digits - (end - digits.data()); pad > 0; --pad) {
        put('0');
    }
    for (const char* digit = digits.data(); digit != end; ++digit) {
        // A hexadecimal letter moved to upper case is still a character.
        put(static_cast<char>(*digit >= 'a' ? *digit - 'a' + 'A' : *digit));
    }
}

// put_hex's text on `out`.
inline void write_hex(std::ostream& out, std::uint64_t value, int min_digits = 1) {
    put_hex([&out](const auto& piece) { out << piece; }, value, min_digits);
}

// write_hex's text as a string, made without a stream.
[[nodiscard]] inline std::string hex_string(std::uint64_t value, int min_digits = 1) {
    std::string text;
    put_hex([&text](const auto& piece) { text += piece; }, value, min_digits);
    return text;
}

// `out << as_decimal(n)` and `out << as_hex(n)`: the writers above in a chain of insertions.
struct Decimal {
    std::uint64_t value;

    friend std::ostream& operator<<(std::ostream& out, Decimal number) {
        write_decimal(out, number.value);
        return out;
    }
};

struct Hex {
    std::uint64_t value;
    int min_digits;

    friend std::ostream& operator<<(std::ostream& out, Hex number) {
        write_hex(out, number.value, number.min_digits);
        return out;
    }
};

[[nodiscard]] constexpr Decimal as_decimal(std::uint64_t value) noexcept {
    return {value};
}

[[nodiscard]] constexpr Hex as_hex(std::uint64_t value) noexcept {
    return {.value = value, .min_digits = 1};
}

// A 32-bit device word: all eight hexadecimal digits, so that words line up.
[[nodiscard]] constexpr Hex as_word(std::uint32_t word) noexcept {
    return {.value = word, .min_digits = 8};
}

// `[a, b, ...]`: numbers in decimal, any other element by its own printer.
template <typename T>
void write_list(std::ostream& out, const std::vector<T>& items) {
    out << '[';
    const char* separator = "";
    for (const T& item : items) {
        out << separator;
        if constexpr (std::unsigned_integral<T>) {
            write_decimal(out, item);
        } else {
            out << item;
        }
        separator = ", ";
    }
    out << ']';
}

// `[0x........, ...]`: device words, each as_word.
inline void write_word_list(std::ostream& out, const std::vector<std::uint32_t>& words) {
    out << '[';
    const char* separator = "";
    for (const std::uint32_t word : words) {
        out << separator << as_word(word);
        separator = ", ";
    }
    out << ']';
}

// The multi-line form that the records' to_text functions write: a record that holds lists opens
// with `Type{` and closes with `}` on a line of its own, one field per line between them
// (`name value`, the value as the one-line printers write it); a list of records opens with
// `name [` and closes with `]`, one item per line between; an empty list is `name []`. Each level
// is indented by two spaces more than the one that holds it, and every line ends with '\n'.
class TextWriter {
public:
    explicit TextWriter(std::ostream& out) noexcept : out_(&out) {}

    // `label Type{`, the fields that `fields(*this)` writes one level deeper, then `}`. An empty
    // label for the whole text or an item of a list.
    template <typename Fields>
    void record(std::string_view label, std::string_view type, Fields&& fields) {
        start(label);
        *out_ << type << "{\n";
        ++depth_;
        std::forward<Fields>(fields)(*this);
        --depth_;
        start({});
        *out_ << "}\n";
    }

    // `name value`, the value by its one-line printer.
    template <typename Value>
    void field(std::string_view name, const Value& value) {
        start(name);
        *out_ << value << '\n';
    }

    // `name ` and what `write(out)` writes, e.g. a list of numbers on one line.
    template <typename Write>
    void field_with(std::string_view name, Write&& write) {
        start(name);
        std::forward<Write>(write)(*out_);
        *out_ << '\n';
    }

    // `name [`, each item as `item(*this, element)` writes it one level deeper, then `]`.
    template <typename T, typename Item>
    void list(std::string_view name, const std::vector<T>& items, Item&& item) {
        start(name);
        if (items.empty()) {
            *out_ << "[]\n";
            return;
        }
        *out_ << "[\n";
        ++depth_;
        for (const T& element : items) {
            item(*this, element);
        }
        --depth_;
        start({});
        *out_ << "]\n";
    }

    // `name [`, each item by its one-line printer on a line of its own, then `]`.
    template <typename T>
    void list(std::string_view name, const std::vector<T>& items) {
        list(name, items, [](TextWriter& text, const T& element) { text.field({}, element); });
    }

    // The lines of another record's to_text at this level, the label before the first.
    void lines(std::string_view label, std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            start(label);
            *out_ << line << '\n';
            label = {};
        }
    }

private:
    void start(std::string_view label) {
        for (int level = 0; level < depth_; ++level) {
            *out_ << "  ";
        }
        if (!label.empty()) {
            *out_ << label << ' ';
        }
    }

    std::ostream* out_;
    int depth_ = 0;
};

// The text that `write(TextWriter&)` writes.
template <typename Write>
[[nodiscard]] std::string text_of(Write&& write) {
    std::ostringstream out;
    TextWriter text(out);
    std::forward<Write>(write)(text);
    return std::move(out).str();
}

} // namespace morv_printing
