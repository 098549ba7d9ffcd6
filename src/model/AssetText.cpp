/*
 * Builds the display text for sound assets. FillText puts arguments into "%s" and "%d"
 * placeholders. The other two functions either feed it a duration or join a clip's caption and
 * timings into one line.
 */
#include "model/AssetText.h"

#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "model/Asset.h"
#include "model/Clip.h"

namespace orvik {

// Each "%s" or "%d" takes the next argument in order, unchanged. Once the arguments run out, other
// placeholders stay as they are; so does a "%" before any other character or at the end. Example:
// "a %s b %d" with {"x"} gives "a x b %d".
std::string FillText(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next < args.size()) {
            out += args[next++];
            // Skips the placeholder letter that was just replaced.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string SoundDescription(const Clip* clip, const Asset& asset) {
    Time duration = clip ? clip->GetDuration() : asset.GetDuration();
    return FillText(ResourceText(50328), {Timecode::FormatShort(duration)});
}

std::string SoundText(const Clip* clip, const Asset&) {
    if (!clip)
        return std::string();
    // The caption is indented by four spaces, then trim start, duration and start follow,
    // separated by tabs.
    return "    " + clip->GetCaption() + "\t" + Timecode::Format(clip->GetTrimStart()) + "\t" +
           Timecode::Format(clip->GetDuration()) + "\t" + Timecode::Format(clip->GetStart());
}

} // namespace orvik
