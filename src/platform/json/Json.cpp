/*
 * Builds a tree of JSON values and turns it into text. A Json keeps a kind tag plus separate
 * storage: integer_ (also used for booleans), unsigned_, real_, text_, array items_ and ordered
 * object members_. The mutating accessors turn a null value into an object or array on first use.
 * The const lookups return one shared static null for a missing name or an out-of-range index.
 * Dump walks the tree recursively through DumpTo and escapes strings with AppendJsonText, which
 * reports through a flag whether any invalid UTF-8 was replaced.
 */
#include "platform/json/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvik {

namespace {

// A single default Json that lives for the whole program, so const lookups can return a reference
// without creating anything.
const Json& Null() {
    static const Json null;
    return null;
}

// The length of the UTF-8 sequence that starts `text` at `i`, or 0 when the
// bytes there are not one (overlong forms, surrogates and code points past
// U+10FFFF included).
size_t Utf8Length(const std::string& text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    size_t n = text.size() - i;
    auto cont = [&](size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only encode overlong two-byte
    // forms; for example, C3 A9 is accepted with length 2.
    if (c >= 0xC2 && c <= 0xDF)
        return n >= 2 && cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !cont(i + 1) || !cont(i + 2))
            return 0;
        unsigned char c1 = byte(i + 1);
        if (c == 0xE0 && c1 < 0xA0)
            return 0; // overlong
        if (c == 0xED && c1 >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        unsigned char c1 = byte(i + 1);
        if (c == 0xF0 && c1 < 0x90)
            return 0; // overlong
        if (c == 0xF4 && c1 >= 0x90)
            return 0; // past U+10FFFF
        return 4;
    }
    return 0;
}

// A negative indent writes nothing, which gives compact output. Otherwise it writes a newline and
// indent*depth spaces; indent 2 at depth 3 gives 6 spaces.
void Indent(std::string& out, int indent, int depth) {
    if (indent < 0)
        return;
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

} // namespace

// Escapes text for use between JSON quotes but does not add the quotes. The code only ever sets
// replaced to true and never clears it, so the caller must start it at false.
void AppendJsonText(std::string& out, const std::string& text, bool& replaced) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = Utf8Length(text, i);
        // Each invalid byte becomes one U+FFFD, and decoding resumes at the very next byte.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            replaced = true;
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
}

Json::Json(std::initializer_list<Json> values) : kind_(Kind::array), items_(values) {}

// Goes through operator[], so a repeated name overwrites the earlier value and keeps the earlier
// position.
Json Json::Object(std::initializer_list<std::pair<std::string, Json>> members) {
    Json j(Kind::object);
    for (const auto& m : members)
        j[m.first] = m.second;
    return j;
}

// Searches linearly by name. A missing name is appended with a null value, so members stay in
// insertion order.
Json& Json::operator[](const std::string& name) {
    if (kind_ == Kind::null)
        kind_ = Kind::object;
    for (auto& m : members_)
        if (m.first == name)
            return m.second;
    members_.emplace_back(name, Json());
    return members_.back().second;
}

// Does not check the kind; any name it cannot find yields the shared null.
const Json& Json::operator[](const std::string& name) const {
    for (const auto& m : members_)
        if (m.first == name)
            return m.second;
    return Null();
}

const Json& Json::operator[](size_t index) const {
    return index < items_.size() ? items_[index] : Null();
}

void Json::Push(Json value) {
    if (kind_ == Kind::null)
        kind_ = Kind::array;
    items_.push_back(std::move(value));
}

// Ignores an index at or beyond the current size and never grows the array.
void Json::Set(size_t index, Json value) {
    if (index < items_.size())
        items_[index] = std::move(value);
}

size_t Json::Size() const {
    return kind_ == Kind::object ? members_.size() : items_.size();
}

// Unsigned values are cast to int64_t and reals are truncated toward zero. Every other kind,
// booleans included, returns integer_ directly.
int64_t Json::Integer() const {
    switch (kind_) {
    case Kind::unsignedInteger:
        return static_cast<int64_t>(unsigned_);
    case Kind::real:
        return static_cast<int64_t>(real_);
    default:
        return integer_;
    }
}

uint64_t Json::Unsigned() const {
    switch (kind_) {
    case Kind::unsignedInteger:
        return unsigned_;
    case Kind::real:
        return static_cast<uint64_t>(real_);
    default:
        return static_cast<uint64_t>(integer_);
    }
}

double Json::Real() const {
    switch (kind_) {
    case Kind::unsignedInteger:
        return static_cast<double>(unsigned_);
    case Kind::real:
        return real_;
    default:
        return static_cast<double>(integer_);
    }
}

// Writes true through replaced when any invalid UTF-8 anywhere in the tree was replaced; a null
// pointer skips the report.
std::string Json::Dump(int indent, bool* replaced) const {
    std::string out;
    bool any = false;
    DumpTo(out, indent, 0, any);
    if (replaced)
        *replaced = any;
    return out;
}

void Json::DumpTo(std::string& out, int indent, int depth, bool& replaced) const {
    char number[40];
    switch (kind_) {
    case Kind::null:
        out += "null";
        return;
    case Kind::boolean:
        out += integer_ ? "true" : "false";
        return;
    case Kind::integer:
        snprintf(number, sizeof number, "%lld", static_cast<long long>(integer_));
        out += number;
        return;
    case Kind::unsignedInteger:
        snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(unsigned_));
        out += number;
        return;
    case Kind::real:
        if (!std::isfinite(real_)) {
            out += "null"; // JSON has no infinities
            return;
        }
        // The shortest form that reads back as the same number.
        for (int precision = 15; precision <= 17; ++precision) {
            snprintf(number, sizeof number, "%.*g", precision, real_);
            if (strtod(number, nullptr) == real_)
                break;
        }
        out += number;
        // Keep it a number with a fraction, as readers expect of a real.
        if (out.find_first_of(".eEn", out.size() - strlen(number)) == std::string::npos)
            out += ".0";
        return;
    case Kind::text:
        out += '"';
        AppendJsonText(out, text_, replaced);
        out += '"';
        return;
    case Kind::array:
        // An empty array stays as "[]" on one line even when indenting.
        if (items_.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i)
                out += ',';
            // Each element starts on a new line at depth+1, and the closing bracket goes at depth.
            // With indent 2, the array [1,2] becomes "[\n  1,\n  2\n]".
            Indent(out, indent, depth + 1);
            items_[i].DumpTo(out, indent, depth + 1, replaced);
        }
        Indent(out, indent, depth);
        out += ']';
        return;
    case Kind::object:
        if (members_.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i)
                out += ',';
            Indent(out, indent, depth + 1);
            out += '"';
            AppendJsonText(out, members_[i].first, replaced);
            // The space after the colon is written only in indented mode.
            out += indent >= 0 ? "\": " : "\":";
            members_[i].second.DumpTo(out, indent, depth + 1, replaced);
        }
        Indent(out, indent, depth);
        out += '}';
        return;
    }
}

} // namespace orvik
