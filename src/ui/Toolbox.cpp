#include "ui/Toolbox.h"

#include <utility>

namespace orvik {

bool Toolbox::AddTool(ToolEntry tool) {
    if (tools_.size() >= kMaxTools || tool.name.empty() || !tool.open)
        return false;
    for (const ToolEntry& t : tools_)
        if (t.name == tool.name)
            return false;
    const uint32_t id = kFirstCommand + static_cast<uint32_t>(tools_.size());
    frame_.AddButton(gui::Frame::Bar::movie, id, tool.text, tool.name);
    frame_.AddMenuItem("tools", id, tool.text, "");
    tools_.push_back(std::move(tool));
    return true;
}

bool Toolbox::OnCommand(uint32_t id) {
    if (id < kFirstCommand || id >= kFirstCommand + tools_.size())
        return false;
    // A copy: opening a tool may add others.
    std::function<void()> open = tools_[id - kFirstCommand].open;
    open();
    return true;
}

} // namespace orvik
