#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// A menu bar as a resource library keeps it: its popups, each with a key the
// program finds it by and the number of its title's text, and their items,
// each a command with the number of its text and a shortcut, or a separator.
// Every text is a numbered text of the libraries; the template holds none.
//
// Source form, one statement a line ('#' starts a comment line, blanks
// separate words):
//   popup KEY TEXT             a popup at the end of the bar
//   item COMMAND TEXT [KEYS]   an item of the last popup ("Ctrl+Shift+S")
//   separator                  a line between the last popup's items
// KEY is letters, digits and '_'; COMMAND and TEXT are decimal numbers from
// 1 (a TEXT up to 65535).
struct MenuTemplate {
    struct Item {
        uint32_t command = 0; // 0: a separator
        uint32_t text = 0;
        std::string shortcut;
    };
    struct Popup {
        std::string key;
        uint32_t text = 0;
        std::vector<Item> items;
    };
    std::vector<Popup> popups;

    static constexpr size_t kMaxPopups = 32;
    static constexpr size_t kMaxItems = 128;

    // Reads a template; false with "line N: what is wrong" when it is not
    // one (no popup at all is none either).
    static bool Parse(std::string_view source, MenuTemplate& out, std::string* error = nullptr);

    // The popup of `key`, or null.
    const Popup* Find(std::string_view key) const;
    // The items of every popup with `command`.
    size_t CountCommand(uint32_t command) const;
};

} // namespace orvik
