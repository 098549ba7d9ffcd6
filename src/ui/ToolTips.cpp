/*
 * Finds a control's tool tip text by its name. A fixed table maps control names to resource text
 * numbers, and For turns a hit into text through ResourceText. Names that are not in the table are
 * tried again without their trailing digits, so numbered controls share their kind's tip. Apply
 * installs For as the toolkit's tip source, or removes the source while the setting is off.
 */
#include "ui/ToolTips.h"

#include "base/ResourceLibraries.h"
#include "base/SettingsBase.h"
#include "platform/gui/Toolkit.h"

#include <cctype>
#include <cstdint>
#include <map>

namespace orvik {

namespace {

// Control names and the numbers of their tips' texts.
const std::map<std::string, uint32_t>& Table() {
    // Keys must equal the names the controls are created with. Several names may share a number
    // (the volume and audio fade buttons do) and then show the same text.
    static const std::map<std::string, uint32_t> table = {
        // The top bar.
        {"captureMode", 53100},
        {"editMode", 53101},
        {"makeMovieMode", 53102},
        {"undo", 53103},
        {"redo", 53104},
        {"save", 53105},
        // The library's bar and the album page.
        {"scenesPage", 53110},
        {"transitionsPage", 53111},
        {"graphicsPage", 53112},
        {"soundsPage", 53113},
        {"openTape", 53114},
        {"detectScenes", 53115},
        {"subdivideScenes", 53116},
        {"combineScenes", 53117},
        {"splitScene", 53118},
        {"setThumbnail", 53119},
        // The player's bar.
        {"fastReverse", 53120},
        {"stepBack", 53121},
        {"play", 53122},
        {"stop", 53123},
        {"stepForward", 53124},
        {"fastPlay", 53125},
        {"playSelection", 53126},
        // The movie window's bar and its tools.
        {"storyboardView", 53130},
        {"timelineView", 53131},
        {"textListView", 53132},
        {"wholeMovie", 53133},
        {"trimmerTool", 53134},
        {"transitionToolButton", 53135},
        {"volumeToolButton", 53136},
        {"frameGrabberTool", 53137},
        {"titleTool", 53138},
        {"audioTool", 53139},
        {"cdTool", 53140},
        {"voiceoverTool", 53141},
        {"musicTool", 53142},
        // Inside the tools.
        {"trimStartBack", 53150},
        {"trimStartForward", 53151},
        {"trimEndBack", 53152},
        {"trimEndForward", 53153},
        {"trimResetStart", 53154},
        {"trimResetEnd", 53155},
        {"volumeFadeIn", 53156},
        {"volumeFadeOut", 53157},
        {"audioFadeIn", 53156},
        {"audioFadeOut", 53157},
        {"grabFrame", 53158},
        {"grabAdd", 53159},
        {"cdPreview", 53160},
        {"cdAdd", 53161},
        {"voiceRecord", 53162},
        {"musicPreview", 53163},
        {"musicAdd", 53164},
        {"musicCancel", 53165},
        {"titleAddText", 53166},
        {"titleRemoveText", 53167},
        // Capture and Make Movie.
        {"captureRecord", 53170},
        {"captureStop", 53171},
        {"target", 53172},
        {"browse", 53173},
        {"options", 53174},
        {"make", 53175},
        {"cancel", 53176},
        {"playResult", 53177},
        {"tapeStart", 53178},
        {"tapeStop", 53179},
        {"playOut", 53180},
        // The undo history.
        {"undoHistory", 53181},
        {"undoHistoryClose", 53182},
        {"undoHistoryUndo", 53183},
        // The preferences.
        {"prefMovieFolder", 53190},
        {"prefBrowseFolder", 53191},
        {"prefToolTips", 53192},
        {"prefAutosave", 53193},
        {"prefSoundRate", 53194},
        {"prefOk", 53195},
        {"prefCancel", 53196},
    };
    return table;
}

} // namespace

std::string ToolTips::For(const std::string& name) {
    const std::map<std::string, uint32_t>& table = Table();
    auto it = table.find(name);
    if (it == table.end()) {
        // A numbered control: its tip is its kind's.
        size_t end = name.size();
        while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
            --end;
        if (end == name.size() || end == 0)
            return std::string();
        it = table.find(name.substr(0, end));
        if (it == table.end())
            return std::string();
    }
    return ResourceText(it->second);
}

void ToolTips::Apply(gui::Toolkit& toolkit, const SettingsBase* settings) {
    // Null settings count as tips on; only a setting of 0 removes the tip source.
    if (settings && settings->GetToolTips() == 0) {
        toolkit.SetToolTips(nullptr);
        return;
    }
    // The lambda calls For on each request, so the text is read from the resources whenever the
    // toolkit asks.
    toolkit.SetToolTips([](const std::string& name) { return For(name); });
}

} // namespace orvik
