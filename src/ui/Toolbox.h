#pragma once

#include "platform/gui/Toolkit.h"
#include "ui/ModePanel.h"

#include <cstdint>
#include <vector>

namespace orvik {

// The toolbox of Edit mode: a row of tool buttons along the movie window's
// bar and the same tools in the Tools menu. Each tool is a ToolEntry (the
// picture tools, the title composer, the sound tools); a click opens it.
//
// Used on the user-interface thread only.
class Toolbox {
public:
    // The command of the first tool; the tools take the numbers after it.
    static constexpr uint32_t kFirstCommand = 0x8400;
    static constexpr uint32_t kMaxTools = 64;

    explicit Toolbox(gui::Frame& frame) : frame_(frame) {}
    Toolbox(const Toolbox&) = delete;
    Toolbox& operator=(const Toolbox&) = delete;

    // Adds a tool's button and menu item; false when the toolbox is full or
    // the tool has no name or nothing to open.
    bool AddTool(ToolEntry tool);
    // Opens the tool of command `id`; false when `id` is no tool's.
    bool OnCommand(uint32_t id);
    const std::vector<ToolEntry>& Tools() const { return tools_; }

private:
    gui::Frame& frame_;
    std::vector<ToolEntry> tools_;
};

} // namespace orvik
