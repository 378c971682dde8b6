// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading a graph description's text into its document in one pass.

#include "document_paths.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morv_graph_json {

// Builds the document as nlohmann's own parser does, in one pass over the text, while keeping the
// path of the value it is in, and notes the first key that an object gives twice: the parser
// itself keeps the last value silently. A handler of nlohmann's event interface rather than a
// parser callback: the callback parser looks through the whole enclosing array each time an object
// in it ends, which makes reading an array of n objects take time in n squared.
class DocumentReader {
public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit DocumentReader(json& document) : dom_(document) {}

    bool null() {
        enter_value();
        return dom_.null();
    }

    bool boolean(bool value) {
        enter_value();
        return dom_.boolean(value);
    }

    bool number_integer(number_integer_t value) {
        enter_value();
        return dom_.number_integer(value);
    }

    bool number_unsigned(number_unsigned_t value) {
        enter_value();
        return dom_.number_unsigned(value);
    }

    bool number_float(number_float_t value, const string_t& text) {
        enter_value();
        return dom_.number_float(value, text);
    }

    bool string(string_t& value) {
        enter_value();
        return dom_.string(value);
    }

    bool binary(binary_t& value) {
        enter_value();
        return dom_.binary(value);
    }

    bool start_object(std::size_t elements) {
        enter_value();
        open_.emplace_back().object = true;
        return dom_.start_object(elements);
    }

    bool key(string_t& key) {
        Open& object = open_.back();
        object.key = key;
        if (!object.keys.insert(object.key).second && !first_) {
            first_ = path();
        }
        return dom_.key(key);
    }

    bool end_object() {
        open_.pop_back();
        return dom_.end_object();
    }

    bool start_array(std::size_t elements) {
        enter_value();
        open_.emplace_back().object = false;
        return dom_.start_array(elements);
    }

    bool end_array() {
        open_.pop_back();
        return dom_.end_array();
    }

    // Throws the parser's own error, as json::parse does.
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& last_token, const Exception& error) {
        return dom_.parse_error(position, last_token, error);
    }

    // The path of the first key given twice, if any.
    [[nodiscard]] const std::optional<std::string>& first() const { return first_; }

private:
    // An object or array the parser is inside.
    struct Open {
        bool object = false;
        // An object: its keys so far and the last of them, whose value the parser is in.
        std::set<std::string> keys;
        std::string key;
        // An array: the elements begun so far; the parser is in the last of them.
        std::size_t elements = 0;
    };

    void enter_value() {
        if (!open_.empty() && !open_.back().object) {
            ++open_.back().elements;
        }
    }

    [[nodiscard]] std::string path() const {
        std::string path;
        for (const Open& open : open_) {
            path = open.object ? member_path(path, open.key) : index_path(path, open.elements - 1);
        }
        return path;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<Open> open_;
    std::optional<std::string> first_;
};

} // namespace morv_graph_json
