#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvik {

// A JSON value for the command line's machine-readable output: null, a
// boolean, a number, a text, an array or an object whose members keep the
// order they were set in. Texts are bytes as the archives store them; Dump
// writes them as UTF-8 and replaces what is not (U+FFFD), so a damaged or
// Latin-1 text never stops the output.
class Json {
public:
    enum class Kind { null, boolean, integer, unsignedInteger, real, text, array, object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool v) : kind_(Kind::boolean), integer_(v ? 1 : 0) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               std::is_signed_v<T>,
                                           int> = 0>
    Json(T v) : kind_(Kind::integer), integer_(static_cast<int64_t>(v)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               std::is_unsigned_v<T>,
                                           int> = 0>
    Json(T v) : kind_(Kind::unsignedInteger), unsigned_(static_cast<uint64_t>(v)) {}
    Json(double v) : kind_(Kind::real), real_(v) {}
    Json(float v) : Json(static_cast<double>(v)) {}
    Json(std::string v) : kind_(Kind::text), text_(std::move(v)) {}
    Json(const char* v) : kind_(Kind::text), text_(v) {}
    // An array of the values.
    Json(std::initializer_list<Json> values);
    template <typename T> Json(const std::vector<T>& values) : kind_(Kind::array) {
        for (const T& v : values)
            items_.emplace_back(v);
    }

    static Json Array() { return Json(Kind::array); }
    static Json Object() { return Json(Kind::object); }
    // An object of the members, in their order.
    static Json Object(std::initializer_list<std::pair<std::string, Json>> members);

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::null; }

    // The member `name`, added (null) when missing; a null value becomes an
    // empty object first.
    Json& operator[](const std::string& name);
    // The member `name`, or a null value when missing or not an object.
    const Json& operator[](const std::string& name) const;
    // Element `index` of an array, or a null value past its end.
    const Json& operator[](size_t index) const;

    // Appends to an array (a null value becomes an empty array first).
    void Push(Json value);
    // Replaces element `index` of an array; nothing past its end.
    void Set(size_t index, Json value);
    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    const std::vector<Json>& Items() const { return items_; }

    int64_t Integer() const;
    uint64_t Unsigned() const;
    double Real() const;
    bool Boolean() const { return integer_ != 0; }
    const std::string& Text() const { return text_; }

    // The value as JSON text; with `indent` >= 0 on several lines, indented
    // by that many spaces a level. `replaced`, when given, is set when a text
    // was not valid UTF-8 and had characters replaced.
    std::string Dump(int indent = -1, bool* replaced = nullptr) const;

private:
    explicit Json(Kind kind) : kind_(kind) {}
    void DumpTo(std::string& out, int indent, int depth, bool& replaced) const;

    Kind kind_ = Kind::null;
    int64_t integer_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0;
    std::string text_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

// Appends `text` to `out` as the inside of a JSON string: quotes, backslashes
// and control characters escaped, byte sequences that are not UTF-8 replaced
// by U+FFFD (and `replaced` set).
void AppendJsonText(std::string& out, const std::string& text, bool& replaced);

} // namespace orvik
