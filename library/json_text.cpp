#include "library/json_text.hpp"

#include <fmt/format.h>

#include <iterator>
#include <set>

namespace tessovar::json {
namespace {

// Counts the characters the parser has taken from the text, so that events which carry no
// position (a duplicate key) can still be placed.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_ = nullptr;
    std::size_t* consumed_ = nullptr;
};

std::string position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format(" at line {} column {}", line, offset - line_start);
}

// nlohmann's messages start with "[json.exception.parse_error.101] parse error at line 1,
// column 2: "; keep only the description after that prefix.
std::string description(const nlohmann::detail::exception& error) {
    std::string_view what = error.what();
    if (auto column = what.find("column "); column != std::string_view::npos) {
        if (auto colon = what.find(": ", column); colon != std::string_view::npos) {
            return std::string(what.substr(colon + 2));
        }
    }
    if (auto bracket = what.find("] "); bracket != std::string_view::npos) {
        return std::string(what.substr(bracket + 2));
    }
    return std::string(what);
}

// Builds the value like nlohmann's own DOM parser, refusing a key seen twice in one object.
class StrictBuilder : public nlohmann::json_sax<Json> {
public:
    StrictBuilder(std::string_view text, const std::size_t* consumed)
        : text_(text), consumed_(consumed) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        Json* object = add_container(Json::object());
        stack_.push_back(object);
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        if (!keys_.back().insert(name).second) {
            duplicate_ = true;
            error_ = fmt::format("duplicate field `{}`{}", name,
                                 consumed_ ? position(text_, *consumed_) : std::string());
            return false;
        }
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        stack_.push_back(add_container(Json::array()));
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t at, const std::string&,
                     const nlohmann::detail::exception& error) override {
        error_ = description(error) + position(text_, at);
        return false;
    }

    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }
    bool found_duplicate() const { return duplicate_; }

private:
    Json* add_container(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }
    template <class T>
    bool add(T&& value) {
        add_container(Json(std::forward<T>(value)));
        return true;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    Json root_;
    std::vector<Json*> stack_;
    std::vector<std::set<std::string>> keys_;
    std::string pending_key_;
    std::string error_;
    bool duplicate_ = false;
};

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.dump());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string:
            return fmt::format("string {}", value.dump());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace

std::expected<Json, std::string> parse(std::string_view text) {
    // The reader takes a NUL byte for the end of the text, which would accept a record followed
    // by a NUL and anything after it; no JSON text holds one, raw or inside a string.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected("invalid character NUL" + position(text, nul + 1));
    }
    // The fast pass reads plain pointers; only a duplicate key, which the reader reports
    // without a position, is read again counting characters to place it.
    StrictBuilder builder(text, nullptr);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (Json::sax_parse(begin, end, &builder, nlohmann::detail::input_format_t::json, true)) {
        return builder.take();
    }
    if (!builder.found_duplicate()) {
        return std::unexpected(builder.error());
    }
    std::size_t consumed = 0;
    StrictBuilder placing(text, &consumed);
    CountingIterator counted_begin(begin, &consumed);
    CountingIterator counted_end(end, &consumed);
    Json::sax_parse(counted_begin, counted_end, &placing, nlohmann::detail::input_format_t::json,
                    true);
    return std::unexpected(placing.error());
}

std::expected<std::string, std::string> pretty(const Json& value) {
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::detail::exception& error) {
        return std::unexpected(description(error));
    }
}

std::expected<Object, std::string> Object::of(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, fmt::format("struct {}", what)));
    }
    return Object(value);
}

const Json* Object::find(std::string_view key) const {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
}

std::string Object::missing(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string Object::invalid_type(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::expected<std::string, std::string> Object::string(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return std::unexpected(missing(key));
    }
    if (!value->is_string()) {
        return std::unexpected(invalid_type(*value, "a string"));
    }
    return value->get<std::string>();
}

std::expected<std::uint64_t, std::string> Object::u64(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) {
        return std::unexpected(missing(key));
    }
    if (!value->is_number_unsigned()) {
        return std::unexpected(invalid_type(*value, "u64"));
    }
    return value->get<std::uint64_t>();
}

std::expected<std::optional<std::string>, std::string> Object::optional_string(
    std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return std::unexpected(invalid_type(*value, "a string"));
    }
    return value->get<std::string>();
}

std::expected<std::vector<std::string>, std::string> Object::strings(std::string_view key) const {
    const Json* value = find(key);
    std::vector<std::string> out;
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        return std::unexpected(invalid_type(*value, "a sequence"));
    }
    for (const Json& item : *value) {
        if (!item.is_string()) {
            return std::unexpected(invalid_type(item, "a string"));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace tessovar::json
