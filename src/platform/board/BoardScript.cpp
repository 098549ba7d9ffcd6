/*
 * Parses the board's event script into a list sorted by frame, then answers questions about each
 * frame from that list: the picture settings after the cuts so far, the level left by the fades,
 * and whether the frame is dropped. Parse clears the previous script first, so a parse that fails
 * keeps the events read before the bad item. The sort is stable, so cuts at the same frame apply
 * in the order they were written.
 */
#include "platform/board/BoardScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace orvik {

namespace {

// The whole text must read as one base-10 number within [low, high]: "12x" fails at the `end`
// check, and a value past the range of long long fails by ERANGE.
bool Number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < low || v > high)
        return false;
    out = v;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // Empty pieces are skipped, so ";;" or a trailing separator adds no item.
    while (std::getline(in, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

bool BoardScript::Parse(const std::string& text, std::string& error) {
    events_.clear();
    keepLate_ = false;
    for (const std::string& item : Split(text, ';')) {
        if (item == "late=keep") {
            keepLate_ = true;
            continue;
        }
        Event e;
        // For example, "fade@180:10" splits into kind "fade", frame "180" and args "10". An item
        // without '@' leaves the frame empty, which Number rejects.
        size_t at = item.find('@');
        size_t colon = item.find(':');
        std::string kind = item.substr(0, at);
        std::string frame = at == std::string::npos
                                ? ""
                                : item.substr(at + 1, colon == std::string::npos ? std::string::npos
                                                                                 : colon - at - 1);
        std::string args = colon == std::string::npos ? "" : item.substr(colon + 1);
        if (!Number(frame, 0, 100000000, e.frame)) {
            error = "\"" + item + "\": KIND@FRAME with a frame number";
            return false;
        }
        if (kind == "fade" || kind == "drop") {
            e.kind = kind == "fade" ? Event::Kind::fade : Event::Kind::drop;
            if (!Number(args, 1, 100000, e.length)) {
                error = "\"" + item + "\": " + kind + "@FRAME:FRAMES";
                return false;
            }
        } else if (kind == "cut") {
            e.kind = Event::Kind::cut;
            // Each NAME=VALUE sets one setting and its bit in `changed` (brightness 1, contrast 2,
            // sharpness 4, hue 8, saturation 16). A name repeated within one cut keeps its last
            // value.
            for (const std::string& pair : Split(args, ',')) {
                size_t eq = pair.find('=');
                std::string name = pair.substr(0, eq);
                int64_t v = 0;
                if (eq == std::string::npos || !Number(pair.substr(eq + 1), 0, 255, v)) {
                    error = "\"" + item + "\": NAME=VALUE with a value from 0 to 255";
                    return false;
                }
                int value = static_cast<int>(v);
                if (name == "brightness")
                    e.look.brightness = value, e.changed |= 1;
                else if (name == "contrast")
                    e.look.contrast = value, e.changed |= 2;
                else if (name == "sharpness")
                    e.look.sharpness = value, e.changed |= 4;
                else if (name == "hue")
                    e.look.hue = value, e.changed |= 8;
                else if (name == "saturation")
                    e.look.saturation = value, e.changed |= 16;
                else {
                    error = "\"" + item + "\": brightness, contrast, sharpness, hue or saturation";
                    return false;
                }
            }
        } else {
            error = "\"" + item + "\": cut, fade or drop";
            return false;
        }
        events_.push_back(e);
    }
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return true;
}

PictureSettings BoardScript::LookAt(int64_t frame, const PictureSettings& base) const {
    PictureSettings look = base;
    // The events are sorted by frame, so the loop stops at the first event after `frame`. Cuts
    // apply in order, and each changes only the values it names.
    for (const Event& e : events_) {
        if (e.frame > frame)
            break;
        if (e.kind != Event::Kind::cut)
            continue;
        if (e.changed & 1)
            look.brightness = e.look.brightness;
        if (e.changed & 2)
            look.contrast = e.look.contrast;
        if (e.changed & 4)
            look.sharpness = e.look.sharpness;
        if (e.changed & 8)
            look.hue = e.look.hue;
        if (e.changed & 16)
            look.saturation = e.look.saturation;
    }
    return look;
}

double BoardScript::LevelAt(int64_t frame) const {
    double level = 1.0;
    for (const Event& e : events_) {
        // A fade covers the frames from e.frame to e.frame + 2·length − 1.
        if (e.kind != Event::Kind::fade || frame < e.frame || frame >= e.frame + 2 * e.length)
            continue;
        int64_t into = frame - e.frame;
        // For fade@180:10, frame 180 gives 0.9, frame 189 gives 0 (black), frame 190 gives 0.1 and
        // frame 199 gives 1.0. Where fades overlap, the lowest level wins.
        double l = into < e.length ? 1.0 - static_cast<double>(into + 1) / e.length
                                   : static_cast<double>(into + 1 - e.length) / e.length;
        level = std::min(level, l);
    }
    return level;
}

// True when any drop covers the frame, from its start frame for `length` frames.
bool BoardScript::Dropped(int64_t frame) const {
    for (const Event& e : events_)
        if (e.kind == Event::Kind::drop && frame >= e.frame && frame < e.frame + e.length)
            return true;
    return false;
}

} // namespace orvik
