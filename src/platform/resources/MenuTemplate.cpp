/*
 * Parses the line-based menu source into popups and their items, and looks up popups and commands
 * in the result. Parse walks the source one line at a time and splits each line into words. A
 * popup statement starts a new popup, and item or separator statements append to the last popup.
 * Any error clears the output and answers "line N: what". The helpers check each word's form and
 * range before it is stored.
 */
#include "platform/resources/MenuTemplate.h"

#include "platform/sys/Words.h"

#include <cctype>
#include <charconv>

namespace orvik {

namespace {

// Accepts only plain decimal digits. At most 10 digits fit a uint64_t without overflow. The value
// must then lie in 1..max, so "0", "+5" and "70000" with max 65535 are all refused.
bool Number(std::string_view word, uint32_t max, uint32_t& value) {
    if (word.empty() || word.size() > 10)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    uint64_t v = 0;
    std::from_chars(word.data(), word.data() + word.size(), v);
    if (v == 0 || v > max)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// From 1 to 32 characters, each a letter, a digit or '_'.
bool IsKey(std::string_view word) {
    if (word.empty() || word.size() > 32)
        return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Up to 32 characters, each visible: no blanks or control characters. An empty word passes.
bool IsShortcut(std::string_view word) {
    if (word.size() > 32)
        return false;
    for (char c : word)
        if (!std::isgraph(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

bool MenuTemplate::Parse(std::string_view source, MenuTemplate& out, std::string* error) {
    // Cleared first, so a failed parse never leaves a partial template in out.
    out.popups.clear();
    // Counts every line, including blank and comment lines, so error numbers match the source.
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + what;
        out.popups.clear();
        return false;
    };
    size_t pos = 0;
    while (pos < source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos)
            end = source.size();
        std::string_view line = source.substr(pos, end - pos);
        // Steps past the newline. On a final line without one, pos becomes size+1 and ends the
        // loop; a trailing newline adds no extra line.
        pos = end + 1;
        ++lineNo;
        std::vector<std::string_view> w = SplitWords(line);
        // Only a first word starting with '#' makes a comment. In "item 5 6 #x", "#x" is taken as
        // the shortcut.
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "popup") {
            Popup popup;
            if (w.size() != 3)
                return fail("a popup is \"popup KEY TEXT\"");
            if (!IsKey(w[1]))
                return fail("a popup's key is letters, digits and '_'");
            if (!Number(w[2], 0xFFFF, popup.text))
                return fail("a popup's text is a number from 1 to 65535");
            // Duplicate keys are refused because Find answers only the first match.
            if (out.Find(w[1]))
                return fail("popup " + std::string(w[1]) + " is there twice");
            if (out.popups.size() == kMaxPopups)
                return fail("more than " + std::to_string(kMaxPopups) + " popups");
            popup.key = std::string(w[1]);
            out.popups.push_back(std::move(popup));
            continue;
        }
        if (w[0] != "item" && w[0] != "separator")
            return fail("expected popup, item or separator");
        if (out.popups.empty())
            return fail("an item before the first popup");
        // Items and separators always attach to the most recently declared popup.
        std::vector<Item>& items = out.popups.back().items;
        if (items.size() == kMaxItems)
            return fail("more than " + std::to_string(kMaxItems) + " items in a popup");
        // A default Item has command 0, which marks it as a separator.
        Item item;
        if (w[0] == "separator") {
            if (w.size() != 1)
                return fail("a separator stands alone");
        } else {
            if (w.size() < 3 || w.size() > 4)
                return fail("an item is \"item COMMAND TEXT [SHORTCUT]\"");
            // Commands run from 1 to 4294967295, which keeps 0 free for separators.
            if (!Number(w[1], 0xFFFFFFFFu, item.command))
                return fail("an item's command is a number from 1");
            if (!Number(w[2], 0xFFFF, item.text))
                return fail("an item's text is a number from 1 to 65535");
            if (w.size() == 4) {
                if (!IsShortcut(w[3]))
                    return fail("a shortcut is up to 32 visible characters");
                item.shortcut = std::string(w[3]);
            }
        }
        items.push_back(std::move(item));
    }
    // Empty or comment-only source fails here without a line prefix; out is already empty.
    if (out.popups.empty()) {
        if (error)
            *error = "no popup in it";
        return false;
    }
    return true;
}

// Linear search; Parse guarantees that keys are unique.
const MenuTemplate::Popup* MenuTemplate::Find(std::string_view key) const {
    for (const Popup& p : popups)
        if (p.key == key)
            return &p;
    return nullptr;
}

// Counts matches across all popups, so a command in two popups gives 2. Separators carry command
// 0, so CountCommand(0) counts separators.
size_t MenuTemplate::CountCommand(uint32_t command) const {
    size_t n = 0;
    for (const Popup& p : popups)
        for (const Item& i : p.items)
            n += i.command == command;
    return n;
}

} // namespace orvik
