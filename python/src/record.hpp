// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every bound record shares: read-only attributes, equality, a repr from the C++ printer, word
// lists that numpy views without a copy, and a constructor that takes the aggregate's members.
//
// Records are immutable from Python. A word list is handed out as a view of the record's own
// vector, so the vector must never change or move while a view may exist; `morv.replace` makes a
// changed copy instead. A record of settings rather than results (ProgramPlacement) may have
// attributes that Python sets, never a word list.

#include "typed.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace morv_python {

namespace py = pybind11;

template <class T>
concept Printable = requires(std::ostream& out, const T& value) {
    out << value;
};

template <Printable T>
[[nodiscard]] std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
}

// A read-only view of 32-bit words that live in a record; `owner` keeps the record alive.
struct Words {
    py::object owner;
    const std::uint32_t* data;
    std::size_t size;
};

[[nodiscard]] inline Words words_of(py::object owner, const std::vector<std::uint32_t>& words) {
    return {.owner = std::move(owner), .data = words.data(), .size = words.size()};
}

template <class>
inline constexpr bool is_vector = false;

template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

// The elements as a tuple of objects that refer into the record rather than copies of them.
template <class T>
[[nodiscard]] TupleOf<T> tuple_of(const std::vector<T>& items, py::handle owner) {
    py::tuple tuple(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        tuple[i] = py::cast(items[i], py::return_value_policy::reference_internal, owner);
    }
    return {std::move(tuple)};
}

// An aggregate's members, found by structured binding: Record's constructor takes them.
namespace aggregate {

// Converts to anything, so that T{AnyMember{}, ...} with one per member compiles and one more does
// not.
struct AnyMember {
    template <class M>
    operator M() const; // declared only: named in unevaluated code alone
};

template <class T, std::size_t... I>
[[nodiscard]] consteval bool takes(std::index_sequence<I...> /*initialisers*/) {
    return requires {
        T{(void(I), AnyMember{})...};
    };
}

template <class T, std::size_t N = 0>
[[nodiscard]] consteval std::size_t count_members() {
    if constexpr (takes<T>(std::make_index_sequence<N + 1>{})) {
        return count_members<T, N + 1>();
    } else {
        return N;
    }
}

template <class T>
inline constexpr std::size_t member_count = count_members<T>();

// References to the members of `value`, in order.
template <class T>
[[nodiscard]] auto tie(T& value) {
    using Plain = std::remove_const_t<T>;
    static_assert(std::is_aggregate_v<Plain> && member_count<Plain> <= 8,
                  "a record's constructor takes the members of an aggregate of up to 8");
    if constexpr (member_count<Plain> == 0) {
        return std::tuple<>{};
    } else if constexpr (member_count<Plain> == 1) {
        auto& [a] = value;
        return std::tie(a);
    } else if constexpr (member_count<Plain> == 2) {
        auto& [a, b] = value;
        return std::tie(a, b);
    } else if constexpr (member_count<Plain> == 3) {
        auto& [a, b, c] = value;
        return std::tie(a, b, c);
    } else if constexpr (member_count<Plain> == 4) {
        auto& [a, b, c, d] = value;
        return std::tie(a, b, c, d);
    } else if constexpr (member_count<Plain> == 5) {
        auto& [a, b, c, d, e] = value;
        return std::tie(a, b, c, d, e);
    } else if constexpr (member_count<Plain> == 6) {
        auto& [a, b, c, d, e, f] = value;
        return std::tie(a, b, c, d, e, f);
    } else if constexpr (member_count<Plain> == 7) {
        auto& [a, b, c, d, e, f, g] = value;
        return std::tie(a, b, c, d, e, f, g);
    } else {
        auto& [a, b, c, d, e, f, g, h] = value;
        return std::tie(a, b, c, d, e, f, g, h);
    }
}

template <std::size_t I, class T>
using member_t =
    std::remove_reference_t<std::tuple_element_t<I, decltype(tie(std::declval<T&>()))>>;

} // namespace aggregate

// How many of a constructor's parameters come without a default, and the order in which Python
// takes the members: record.init(required<1>, python_order<1, 0>).
template <std::size_t N>
inline constexpr std::integral_constant<std::size_t, N> required{};

template <std::size_t... Member>
inline constexpr std::index_sequence<Member...> python_order{};

// How a record's repr reads: the C++ printer's text where it names the type (e.g.
// "HostTransfer{ToTile, tile 0, ...}"), or Name(field=value, ...) built from the attributes.
enum class Repr : std::uint8_t { Printer, Fields };

// Declares a record class and its attributes; init() adds a constructor from the fields declared
// so far, finish() adds _fields, __match_args__ and the repr. Where a C++ printer writes plain
// words rather than the type, str() gives them.
template <class T>
class Record {
public:
    Record(py::handle scope, const char* name, const char* doc) : cls_(scope, name, doc) {
        cls_.def(
            "__eq__", [](const T& a, const T& b) { return a == b; }, py::is_operator());
    }

    template <class M>
    Record& field(const char* name, M T::*member, const char* doc) {
        add_member(name, member);
        if constexpr (std::same_as<M, std::vector<std::uint32_t>>) {
            cls_.def_property_readonly(
                name,
                [member](py::object self) { return words_of(self, self.cast<const T&>().*member); },
                doc);
        } else if constexpr (is_vector<M>) {
            cls_.def_property_readonly(
                name,
                [member](py::object self) { return tuple_of(self.cast<const T&>().*member, self); },
                doc);
        } else {
            cls_.def_readonly(name, member, doc);
        }
        fields_.append(name);
        return *this;
    }

    // An attribute that Python may set: a plain value, never a list that a view may refer into.
    template <class M>
    Record& writable_field(const char* name, M T::*member, const char* doc) {
        static_assert(!is_vector<M>, "a list's views would dangle when it is set");
        add_member(name, member);
        cls_.def_readwrite(name, member, doc);
        fields_.append(name);
        return *this;
    }

    // A list of numbers that reads as a tuple rather than as Words: a shape, an order of pages.
    template <class E>
    Record& tuple_field(const char* name, std::vector<E> T::*member, const char* doc) {
        add_member(name, member);
        cls_.def_property_readonly(
            name,
            [member](py::object self) { return tuple_of(self.cast<const T&>().*member, self); },
            doc);
        fields_.append(name);
        return *this;
    }

    // An attribute computed from the record rather than read from a member.
    template <class F>
    Record& computed(const char* name, F&& get, const char* doc) {
        cls_.def_property_readonly(name, std::forward<F>(get), doc);
        fields_.append(name);
        return *this;
    }

    // A constructor that takes the aggregate's members, each by the name of the field declared for
    // it (every member needs one, declared before this); the first `Required` in Python's order
    // have no default, the others default to a value-initialised T's. Python takes the members in
    // their C++ order unless `Member...` (python_order) lists them otherwise.
    template <std::size_t Required = aggregate::member_count<T>, std::size_t... Member>
    Record& init(std::integral_constant<std::size_t, Required> /*required*/ = {},
                 std::index_sequence<Member...> order = {}) {
        constexpr std::size_t count = aggregate::member_count<T>;
        static_assert(Required <= count);
        if constexpr (sizeof...(Member) == 0 && count > 0) {
            return init(required<Required>, std::make_index_sequence<count>{});
        } else {
            static_assert(sizeof...(Member) == count && is_permutation<Member...>(),
                          "python_order lists every member once");
            define_init<Required>(order, std::make_index_sequence<count>{});
            return *this;
        }
    }

    py::class_<T>& cls() { return cls_; }

    py::class_<T> finish(Repr repr) {
        const py::tuple fields(fields_);
        cls_.attr("_fields") = fields;
        cls_.attr("__match_args__") = fields;
        if constexpr (Printable<T>) {
            cls_.def("__str__", &printed<T>);
        }
        if (repr == Repr::Printer) {
            if constexpr (Printable<T>) {
                cls_.def("__repr__", &printed<T>);
            }
        } else {
            cls_.def("__repr__", [](py::object self) { return fields_repr(self); });
        }
        return cls_;
    }

private:
    // A member that a field reads: the field's name and where the member lies in a record.
    struct MemberField {
        const char* name;
        std::function<const void*(const T&)> address;
    };

    template <class M>
    void add_member(const char* name, M T::*member) {
        member_fields_.push_back({name, [member](const T& record) -> const void* {
                                      return &(record.*member);
                                  }});
    }

    template <std::size_t... I>
    [[nodiscard]] static consteval bool is_permutation() {
        const std::array<std::size_t, sizeof...(I)> indices{I...};
        std::array<bool, sizeof...(I)> seen{};
        for (const std::size_t i : indices) {
            if (i >= seen.size() || seen[i]) {
                return false;
            }
            seen[i] = true;
        }
        return true;
    }

    // The name of the field that reads the member at `address` of `record`.
    [[nodiscard]] const char* name_of(const T& record, const void* address) const {
        for (const MemberField& field : member_fields_) {
            if (field.address(record) == address) {
                return field.name;
            }
        }
        throw std::logic_error(std::string(py::str(cls_.attr("__name__")))
                               + ": a member that the constructor takes has no field");
    }

    template <std::size_t Required, std::size_t... Member, std::size_t... Position>
    void define_init(std::index_sequence<Member...> /*order*/,
                     std::index_sequence<Position...> /*positions*/) {
        // Unused for a record with no members.
        [[maybe_unused]] static constexpr std::array<std::size_t, sizeof...(Member)> order{
            Member...};
        const T defaults{};
        [[maybe_unused]] const auto members = aggregate::tie(defaults);
        [[maybe_unused]] const auto parameter =
            [&]<std::size_t P>(std::integral_constant<std::size_t, P>) {
                const auto& member = std::get<order[P]>(members);
                py::arg arg(name_of(defaults, &member));
                if constexpr (P < Required) {
                    return arg;
                } else {
                    return arg = member;
                }
            };
        cls_.def(py::init([](aggregate::member_t<Member, T>... values) {
                     T record{};
                     [[maybe_unused]] auto tied = aggregate::tie(record);
                     ((std::get<Member>(tied) = std::move(values)), ...);
                     return record;
                 }),
                 parameter(std::integral_constant<std::size_t, Position>{})...);
    }

    static std::string fields_repr(const py::object& self) {
        std::string text = py::str(py::type::of(self).attr("__name__"));
        text += '(';
        const char* separator = "";
        for (const py::handle name : py::tuple(self.attr("_fields"))) {
            text += separator;
            text += py::str(name);
            text += '=';
            text += py::repr(self.attr(name));
            separator = ", ";
        }
        return text + ')';
    }

    py::class_<T> cls_;
    py::list fields_;
    std::vector<MemberField> member_fields_;
};

} // namespace morv_python
