#include "library/json_text.hpp"

#include <fmt/format.h>

#include <iterator>
#include <string_view>
#include <unordered_map>

#include "platform/try.hpp"

namespace tessovar::json {
namespace {

// Counts the characters the parser has taken from the text, so that every value can be placed.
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

// Where a value ends in the text, and where its key ends when it is an object's member.
struct Place {
    std::size_t key_end = 0;
    std::size_t end = 0;
};

// Builds the value like nlohmann's own DOM parser, except that a key given twice in one object
// stays there twice: whether that is an error depends on whether the reader reads the key.
// With a character count it also notes where each value ends, in the order values begin.
class TreeBuilder : public nlohmann::json_sax<Json> {
public:
    TreeBuilder(std::string_view text, const std::size_t* consumed, std::vector<Place>* places)
        : text_(text), consumed_(consumed), places_(places) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add_number(value); }
    bool number_unsigned(number_unsigned_t value) override { return add_number(value); }
    bool number_float(number_float_t value, const string_t&) override { return add_number(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        open_.push_back({add_container(Json::object()), note(0)});
        return true;
    }
    bool key(string_t& name) override {
        pending_key_ = std::move(name);
        key_end_ = consumed_ ? *consumed_ : 0;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        open_.push_back({add_container(Json::array()), note(0)});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t at, const std::string&,
                     const nlohmann::detail::exception& error) override {
        error_ = description(error) + position(text_, at);
        return false;
    }

    Json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    struct Open {
        Json* container;
        std::size_t place;  // its index in places_
    };

    // Notes a value that begins, ending at `end` (filled in later for containers).
    std::size_t note(std::size_t end) {
        if (places_ == nullptr) {
            return 0;
        }
        bool member = !open_.empty() && open_.back().container->is_object();
        places_->push_back({member ? key_end_ : 0, end});
        return places_->size() - 1;
    }
    bool close() {
        if (places_ != nullptr) {
            (*places_)[open_.back().place].end = *consumed_;
        }
        open_.pop_back();
        return true;
    }
    Json* add_container(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back().container;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // The vector under the ordered map, so that a repeated key is kept, not merged.
        auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
        members.emplace_back(std::move(pending_key_), std::move(value));
        return &members.back().second;
    }
    template <class T>
    bool add(T&& value) {
        note(consumed_ ? *consumed_ : 0);
        add_container(Json(std::forward<T>(value)));
        return true;
    }
    // The reader sees a number's end only by taking the character after it.
    template <class T>
    bool add_number(T value) {
        std::size_t end = consumed_ ? *consumed_ : 0;
        if (end > 0 && end <= text_.size() &&
            std::string_view("0123456789+-.eE").find(text_[end - 1]) == std::string_view::npos) {
            --end;
        }
        note(end);
        add_container(Json(value));
        return true;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    std::vector<Place>* places_;
    Json root_;
    std::vector<Open> open_;
    std::string pending_key_;
    std::size_t key_end_ = 0;
    std::string error_;
};

// A text read again with every value placed, for the messages of a second decoding.
class Placement {
public:
    Placement(std::string_view text, Json value, const std::vector<Place>& places)
        : text_(text), value_(std::move(value)) {
        std::size_t next = 0;
        index(value_, places, next);
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    const Json& value() const { return value_; }
    std::string end_of(const Json& node) const { return at(node, &Place::end); }
    std::string key_of(const Json& node) const { return at(node, &Place::key_end); }

private:
    void index(const Json& node, const std::vector<Place>& places, std::size_t& next) {
        if (next < places.size()) {
            places_[&node] = places[next];
        }
        ++next;
        if (node.is_object()) {
            for (const auto& member : node.get_ref<const Json::object_t&>()) {
                index(member.second, places, next);
            }
        } else if (node.is_array()) {
            for (const Json& item : node) {
                index(item, places, next);
            }
        }
    }
    std::string at(const Json& node, std::size_t Place::*field) const {
        auto found = places_.find(&node);
        return found == places_.end() ? std::string() : position(text_, found->second.*field);
    }

    std::string_view text_;
    Json value_;
    std::unordered_map<const Json*, Place> places_;
};

// The placement the decoding on this thread reads, while a decoding is repeated to place its
// error; none the rest of the time.
thread_local const Placement* placing = nullptr;

std::string placed_at_end(const Json& node, std::string message) {
    return placing == nullptr ? message : message + placing->end_of(node);
}

// A key given twice, placed at the second one.
std::string duplicate_field(std::string_view key, const Json& second) {
    std::string message = fmt::format("duplicate field `{}`", key);
    return placing == nullptr ? message : message + placing->key_of(second);
}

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
    // Only a syntax error needs a position here, and the reader gives that itself; values are
    // placed only when a decoding fails (read below).
    TreeBuilder builder(text, nullptr, nullptr);
    if (Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                        nlohmann::detail::input_format_t::json, true)) {
        return builder.take();
    }
    return std::unexpected(builder.error());
}

std::string placed_error(std::string_view text,
                         const std::function<std::string(const Json&)>& decode_again) {
    std::size_t consumed = 0;
    std::vector<Place> places;
    TreeBuilder builder(text, &consumed, &places);
    CountingIterator begin(text.data(), &consumed);
    CountingIterator end(text.data() + text.size(), &consumed);
    Json::sax_parse(begin, end, &builder, nlohmann::detail::input_format_t::json, true);
    Placement placement(text, builder.take(), places);
    placing = &placement;
    std::string error = decode_again(placement.value());
    placing = nullptr;
    return error;
}

std::expected<std::string, std::string> pretty(const Json& value) {
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::detail::exception& error) {
        return std::unexpected(description(error));
    }
}

std::expected<void, std::string> no_repeated_keys(const Json& object) {
    const auto& members = object.get_ref<const Json::object_t&>();
    for (auto it = members.begin(); it != members.end(); ++it) {
        for (auto earlier = members.begin(); earlier != it; ++earlier) {
            if (earlier->first == it->first) {
                return std::unexpected(duplicate_field(it->first, it->second));
            }
        }
    }
    return {};
}

std::expected<Object, std::string> Object::of(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, fmt::format("struct {}", what)));
    }
    return Object(value);
}

std::expected<const Json*, std::string> Object::find(std::string_view key) const {
    const auto& members = value_->get_ref<const Json::object_t&>();
    const Json* found = nullptr;
    for (const auto& [name, member] : members) {
        if (name != key) {
            continue;
        }
        if (found != nullptr) {
            return std::unexpected(duplicate_field(key, member));
        }
        found = &member;
    }
    return found;
}

std::string Object::missing(std::string_view key) const {
    return placed_at_end(*value_, fmt::format("missing field `{}`", key));
}

std::string Object::invalid_type(const Json& found, std::string_view expected) {
    return placed_at_end(found,
                         fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

std::string Object::invalid_value(const Json& found, std::string message) {
    return placed_at_end(found, std::move(message));
}

std::expected<std::string, std::string> Object::string(std::string_view key) const {
    TESSOVAR_TRY_ASSIGN(auto value, find(key));
    if (value == nullptr) {
        return std::unexpected(missing(key));
    }
    if (!(value)->is_string()) {
        return std::unexpected(invalid_type(*value, "a string"));
    }
    return (value)->get<std::string>();
}

std::expected<std::uint64_t, std::string> Object::u64(std::string_view key) const {
    TESSOVAR_TRY_ASSIGN(auto value, find(key));
    if (value == nullptr) {
        return std::unexpected(missing(key));
    }
    if (!(value)->is_number_unsigned()) {
        return std::unexpected(invalid_type(*value, "u64"));
    }
    return (value)->get<std::uint64_t>();
}

std::expected<std::optional<std::string>, std::string> Object::optional_string(
    std::string_view key) const {
    TESSOVAR_TRY_ASSIGN(auto value, find(key));
    if (value == nullptr || (value)->is_null()) {
        return std::optional<std::string>();
    }
    if (!(value)->is_string()) {
        return std::unexpected(invalid_type(*value, "a string"));
    }
    return (value)->get<std::string>();
}

std::expected<std::vector<std::string>, std::string> Object::strings(std::string_view key) const {
    TESSOVAR_TRY_ASSIGN(auto value, find(key));
    std::vector<std::string> out;
    if (value == nullptr) {
        return out;
    }
    if (!(value)->is_array()) {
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
