#pragma once

#include <algorithm>

namespace orvik {

// The first of `count` items (cell rows of the storyboard, rows of the text
// list) that a view showing `visible` of them at a time shows so that
// `item` is in view: the first as it is when the item is in view already,
// else the least change that brings it in. The answer lies in
// 0 .. count - visible (0 when all fit); an item outside 0 .. count - 1
// leaves the first as it is, kept in that range.
inline int FirstToShow(int first, int visible, int item, int count) {
    visible = std::max(visible, 1);
    const int last = std::max(count - visible, 0);
    if (item >= 0 && item < count) {
        if (item < first)
            first = item;
        else if (item >= first + visible)
            first = item - visible + 1;
    }
    return std::clamp(first, 0, last);
}

// The first item after `notches` of the mouse wheel (positive: down), one
// item each, kept in 0 .. count - visible.
inline int FirstAfterWheel(int first, int visible, int notches, int count) {
    return std::clamp(first + notches, 0, std::max(count - std::max(visible, 1), 0));
}

} // namespace orvik
