#include "ui/Toolbox.h"

#include "base/ResourceLibraries.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace orvik {

namespace {

// The tools' names in the resource libraries' texts, by the tool's name.
std::string TitleOf(const ToolEntry& tool) {
    static const std::map<std::string, uint32_t> texts = {
        {"trimmerTool", 53390},      {"transitionToolButton", 53391},
        {"volumeToolButton", 53392}, {"frameGrabberTool", 53393},
        {"titleTool", 53394},        {"audioTool", 53395},
        {"cdTool", 53396},           {"voiceoverTool", 53397},
        {"musicTool", 53398},
    };
    auto it = texts.find(tool.name);
    std::string text = it == texts.end() ? std::string() : ResourceText(it->second);
    // A tool the libraries do not name yet keeps its own.
    return text.empty() ? tool.text : text;
}

} // namespace

bool Toolbox::AddTool(ToolEntry tool) {
    if (tools_.size() >= kMaxTools || tool.name.empty() || !tool.open)
        return false;
    for (const ToolEntry& t : tools_)
        if (t.name == tool.name)
            return false;
    const uint32_t id = kFirstCommand + static_cast<uint32_t>(tools_.size());
    tool.text = TitleOf(tool);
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
