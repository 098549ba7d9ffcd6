/*
 * Checks the menu-bar text format that MenuTemplate::Parse reads: popup, item and separator lines,
 * the exact error text for each bad line, and the caps on popups and items. Parse fills a
 * MenuTemplate passed by reference and writes a reason into an optional error string. The fault
 * cases also require the template to hold no popups after a failed parse.
 */
#include "platform/resources/MenuTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace orvik {

TEST(MenuTemplate, ReadsPopupsItemsAndSeparators) {
    MenuTemplate bar;
    std::string error;
    // The source mixes a comment line, a CRLF ending, a tab-indented separator, a blank line and a
    // last line with no newline, and all of them must be accepted.
    ASSERT_TRUE(MenuTemplate::Parse("# a bar\n"
                                    "popup file 53300\n"
                                    "item 32807 53301 Ctrl+N\r\n"
                                    "\tseparator\n"
                                    "item 32773 53306\n"
                                    "\n"
                                    "popup tools 53375\n"
                                    "popup help 53380\n"
                                    "item 34048 53381 F1",
                                    bar, &error))
        << error;
    // There are three popups, and tools has no items because the next popup line follows it
    // directly.
    ASSERT_EQ(bar.popups.size(), 3u);
    const MenuTemplate::Popup& file = bar.popups[0];
    EXPECT_EQ(file.key, "file");
    EXPECT_EQ(file.text, 53300u);
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].command, 32807u);
    EXPECT_EQ(file.items[0].text, 53301u);
    EXPECT_EQ(file.items[0].shortcut, "Ctrl+N");
    EXPECT_EQ(file.items[1].command, 0u); // the separator
    // An item with no third field gets an empty shortcut.
    EXPECT_EQ(file.items[2].shortcut, "");
    EXPECT_TRUE(bar.popups[1].items.empty());
    EXPECT_EQ(bar.popups[2].items.at(0).shortcut, "F1");
    // Find returns a pointer into popups and matches keys case-sensitively, so "Help" finds
    // nothing.
    EXPECT_EQ(bar.Find("help"), &bar.popups[2]);
    EXPECT_EQ(bar.Find("Help"), nullptr);
    // Command 32773 appears in one item across all popups, so CountCommand gives 1.
    EXPECT_EQ(bar.CountCommand(32773), 1u);
}

// Each case pairs a source with its exact error text, and lines are counted from 1. Empty or
// comment-only sources fail with no line number. 4294967296 is one past the largest 32-bit value,
// so commands past that range are refused.
TEST(MenuTemplate, EachFaultIsNamedWithItsLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"", "no popup in it"},
        {"# only a comment\n\n", "no popup in it"},
        {"item 1 2\n", "line 1: an item before the first popup"},
        {"popup a 1\nmenu b 2\n", "line 2: expected popup, item or separator"},
        {"popup a\n", "line 1: a popup is \"popup KEY TEXT\""},
        {"popup a-b 1\n", "line 1: a popup's key is letters, digits and '_'"},
        {"popup a 0\n", "line 1: a popup's text is a number from 1 to 65535"},
        {"popup a 65536\n", "line 1: a popup's text is a number from 1 to 65535"},
        {"popup a 1\npopup a 2\n", "line 2: popup a is there twice"},
        {"popup a 1\nitem 5\n", "line 2: an item is \"item COMMAND TEXT [SHORTCUT]\""},
        {"popup a 1\nitem 5 6 Ctrl+Z more\n",
         "line 2: an item is \"item COMMAND TEXT [SHORTCUT]\""},
        {"popup a 1\nitem x 6\n", "line 2: an item's command is a number from 1"},
        {"popup a 1\nitem 4294967296 6\n", "line 2: an item's command is a number from 1"},
        {"popup a 1\nitem 5 -6\n", "line 2: an item's text is a number from 1 to 65535"},
        {"popup a 1\nseparator x\n", "line 2: a separator stands alone"},
    };
    for (const auto& c : cases) {
        MenuTemplate bar;
        std::string error;
        // The template is fresh for each case. It must still be empty after a failure even when
        // earlier lines were good, as in the duplicate-popup case.
        EXPECT_FALSE(MenuTemplate::Parse(c.source, bar, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        EXPECT_TRUE(bar.popups.empty()) << c.source;
    }
}

// Builds kMaxPopups + 1 popup lines so the one past the cap fails, and the error names that line:
// with a cap of N the message reads "line N+1".
TEST(MenuTemplate, SizesAreBounded) {
    std::string many;
    for (size_t i = 0; i <= MenuTemplate::kMaxPopups; ++i)
        many += "popup p" + std::to_string(i) + " 1\n";
    MenuTemplate bar;
    std::string error;
    EXPECT_FALSE(MenuTemplate::Parse(many, bar, &error));
    EXPECT_EQ(error, "line " + std::to_string(MenuTemplate::kMaxPopups + 1) + ": more than " +
                         std::to_string(MenuTemplate::kMaxPopups) + " popups");
    // One popup followed by kMaxItems + 1 separators, since separators are stored as items. The
    // same template is reused after the failure above, and only the "more than" wording is
    // checked.
    std::string items = "popup a 1\n";
    for (size_t i = 0; i <= MenuTemplate::kMaxItems; ++i)
        items += "separator\n";
    EXPECT_FALSE(MenuTemplate::Parse(items, bar, &error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

} // namespace orvik
