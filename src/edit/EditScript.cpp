/*
 * Turns the text of an edit script into a list of EditStep records, one per command line, and
 * returns the help text that describes the same grammar. ParseEditScript cuts the text into lines,
 * skips blank and # lines, splits the rest into words with SplitWords, and hands them to ParseLine
 * through a LineReader. The LineReader consumes words left to right and keeps the message of the
 * first refusal. ParseLine dispatches on the first word, to ParseInsert, ParseSelect, ParseAlbum
 * or ParseVolume or to its own branches, filling the step's verb and arguments. Times go through
 * ParseScriptTime, which reads frame counts or timecodes capped at MaxScriptTime, and any failure
 * stops the parse with the line number.
 */
#include "edit/EditScript.h"

#include "base/Timecode.h"
#include "model/Transition.h"

#include <algorithm>
#include <limits>

namespace orvik {

namespace {

// Clip numbers above this are refused (a movie holds far fewer clips).
constexpr int64_t kMaxClipNumber = 1000000;

// True only for a nonempty string of ASCII digits; the empty check matters because std::all_of is
// true on an empty range, so "" would otherwise pass as a number.
bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of at most nine digits (so it never overflows).
bool ParseCount(const std::string& s, int64_t& out) {
    // Nine digits stay below one billion, so the accumulation below cannot overflow int64_t; a
    // ten-digit word such as 0000000001 is refused even though its value is 1.
    if (!AllDigits(s) || s.size() > 9)
        return false;
    out = 0;
    for (char c : s)
        out = out * 10 + (c - '0');
    return true;
}

// Wraps s in double quotes for error messages: quote and backslash get a backslash in front, and
// control bytes and DEL become \x with two lowercase hex digits, high nibble first. A tab becomes
// \x09, so the message stays printable on one line.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The words of one line. Blanks separate them; a double-quoted word may hold
// blanks, with \" for a quote and \\ for a backslash.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    // Words are appended to `words` rather than replacing it; on failure `error` is set, and the
    // words pushed so far stay.
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        std::string word;
        // A quoted word may be empty: "" yields an empty word, which callers refuse where a file
        // name is needed and which CommentText uses to clear a comment.
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    if (i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                        word += line[i++];
                        continue;
                    }
                    error = "a backslash in quotes must be followed by \" or \\";
                    return false;
                }
                word += q;
            }
            if (!closed) {
                error = "a quoted word is not closed";
                return false;
            }
            // This refuses "a"b instead of reading it as two words.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                error = "a blank must follow a quoted word";
                return false;
            }
        } else {
            // An unquoted word runs up to the next blank or tab; a quote anywhere inside it is
            // refused, so a"b fails.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') {
                    error = "a quote inside a word";
                    return false;
                }
                word += line[i++];
            }
        }
        // Every word found is pushed, including an empty quoted one.
        words.push_back(word);
    }
    return true;
}

bool ParseTrack(const std::string& s, int32_t& track, std::string& error) {
    // Several words map to each of the track numbers 0, 1, 3 and 4; no word gives 2.
    static const std::pair<const char*, int32_t> kNames[] = {
        {"video", 0}, {"0", 0}, {"graphic", 1}, {"title", 1}, {"1", 1},
        {"sound", 3}, {"3", 3}, {"music", 4},   {"4", 4},
    };
    for (const auto& [name, number] : kNames) {
        if (s == name) {
            track = number;
            return true;
        }
    }
    error = "unknown track " + Quoted(s) + " (0 or video, 1 or graphic, 3 or sound, 4 or music)";
    return false;
}

// Reads a line's words left to right.
class LineReader {
public:
    // Owns the words, and next_ only moves forward. Fail and every method that calls it store a
    // message in error and return false, so parsers chain calls with && and stop at the first
    // refusal.
    explicit LineReader(std::vector<std::string> words) : words_(std::move(words)) {}

    bool AtEnd() const { return next_ >= words_.size(); }
    // At the end it returns a static empty string, so callers may compare Peek with a keyword
    // without checking AtEnd first.
    const std::string& Peek() const {
        static const std::string none;
        return AtEnd() ? none : words_[next_];
    }
    // Consumes the next word only if it equals keyword exactly; otherwise the position stays,
    // which lets parsers try keywords in turn.
    bool Take(const char* keyword) {
        if (!AtEnd() && words_[next_] == keyword) {
            ++next_;
            return true;
        }
        return false;
    }
    // The message names what was missing, such as "file expected" when a line stops early.
    bool Word(const char* what, std::string& out) {
        if (AtEnd())
            return Fail(std::string(what) + " expected");
        out = words_[next_++];
        return true;
    }
    // A sign is accepted only with allowSign; ParseScriptTime's reason is prefixed with `what`,
    // such as "duration: ...".
    bool TimeValue(const char* what, bool allowSign, Time& out) {
        std::string word;
        if (!Word(what, word))
            return false;
        std::string why;
        if (!ParseScriptTime(word, allowSign, out, why))
            return Fail(std::string(what) + ": " + why);
        return true;
    }
    // Both bounds are inclusive. ParseCount limits the word to nine digits, and the range check
    // keeps the int32_t cast exact. For "CD track" with 1 to 99, both 0 and 100 are refused.
    bool Number(const char* what, int64_t low, int64_t high, int32_t& out) {
        std::string word;
        if (!Word(what, word))
            return false;
        int64_t v = 0;
        if (!ParseCount(word, v) || v < low || v > high)
            return Fail(std::string(what) + ": " + Quoted(word) + " is not a number from " +
                        std::to_string(low) + " to " + std::to_string(high));
        out = static_cast<int32_t>(v);
        return true;
    }
    // The "at TIME" and "track TRACK" clauses, in either order; `at` is
    // required when `needAt`.
    bool Placement(const char* atWord, bool needAt, bool allowTrack, EditStep& step) {
        // Each clause may appear once. A repeated or unknown word ends the loop and is left for
        // the caller's End to reject. With allowTrack false, "track" is never taken, so "insert cd
        // 1 0 10 at 5 track 4" fails at End with unexpected "track".
        bool haveAt = false, haveTrack = false;
        while (!AtEnd()) {
            if (!haveAt && Take(atWord)) {
                if (!TimeValue("time", false, step.at))
                    return false;
                haveAt = true;
            } else if (allowTrack && !haveTrack && Take("track")) {
                std::string word, why;
                if (!Word("track", word))
                    return false;
                if (!ParseTrack(word, step.track, why))
                    return Fail(why);
                haveTrack = true;
            } else {
                break;
            }
        }
        if (needAt && !haveAt)
            return Fail(std::string("\"") + atWord + " TIME\" expected");
        return true;
    }
    // Every command ends with this so that no word after a complete command is silently ignored.
    bool End() {
        if (!AtEnd())
            return Fail("unexpected " + Quoted(words_[next_]));
        return true;
    }
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    // The message of the most recent failure; empty until Fail is called.
    std::string error;

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

// The verb is set before any argument is read. cd and midi return early because they take no track
// clause. The other kinds share the file-name check and the at/track placement at the end.
bool ParseInsert(LineReader& r, EditStep& s) {
    std::string what;
    if (!r.Word("what to insert (scene, graphic, grab, sound, transition, cd or midi)", what))
        return false;
    if (what == "cd") {
        // The music track is the only place of a CD clip.
        s.verb = EditStep::Verb::InsertCd;
        if (!r.Number("CD track", 1, 99, s.cdTrack) || !r.TimeValue("first frame", false, s.from) ||
            !r.TimeValue("end frame", false, s.to))
            return false;
        // FIRST is included and END is not, so equal frames would give an empty clip.
        if (s.to <= s.from)
            return r.Fail("the end frame must come after the first frame");
        return r.Placement("at", true, false, s) && r.End();
    }
    if (what == "midi") {
        s.verb = EditStep::Verb::InsertMidi;
        if (!r.Word("file", s.path))
            return false;
        if (s.path.empty())
            return r.Fail("the file name is empty");
        return r.Placement("at", true, false, s) && r.End();
    }
    if (what == "scene") {
        s.verb = EditStep::Verb::InsertScene;
        if (!r.Word("file", s.path) || !r.TimeValue("first frame", false, s.from) ||
            !r.TimeValue("end frame", false, s.to))
            return false;
        if (s.to <= s.from)
            return r.Fail("the end frame must come after the first frame");
    } else if (what == "graphic" || what == "grab") {
        // grab and graphic read the same arguments and differ only in the verb.
        s.verb = what == "grab" ? EditStep::Verb::InsertGrab : EditStep::Verb::InsertGraphic;
        if (!r.Word("file", s.path) || !r.TimeValue("duration", false, s.duration))
            return false;
        // The duration is parsed without a sign, so this test only catches 0.
        if (s.duration <= 0)
            return r.Fail("the duration must not be 0");
    } else if (what == "sound") {
        s.verb = EditStep::Verb::InsertSound;
        if (!r.Word("file", s.path))
            return false;
        // The sound range is optional. If the next word already starts the placement, the whole
        // file is used and hasRange stays unset: "insert sound a.wav at 100" takes the whole file.
        if (r.Peek() != "at" && r.Peek() != "track") {
            if (!r.TimeValue("first frame", false, s.from) ||
                !r.TimeValue("end frame", false, s.to))
                return false;
            if (s.to <= s.from)
                return r.Fail("the end frame must come after the first frame");
            s.hasRange = true;
        }
    } else if (what == "transition") {
        s.verb = EditStep::Verb::InsertTransition;
        // Effect kinds run from 0 to one below Transition::effectKindCount. The effect number may
        // have up to nine digits, the most ParseCount reads.
        if (!r.Number("effect kind", 0, Transition::effectKindCount - 1, s.effect) ||
            !r.Number("effect number", 0, 999999999, s.effectNumber) ||
            !r.TimeValue("duration", false, s.duration))
            return false;
        if (s.duration <= 0)
            return r.Fail("the duration must not be 0");
    } else {
        return r.Fail("cannot insert " + Quoted(what) +
                      " (scene, graphic, grab, sound, transition, cd or midi)");
    }
    // A transition names no file, so it is the one kind that skips this check.
    if (s.path.empty() && s.verb != EditStep::Verb::InsertTransition)
        return r.Fail("the file name is empty");
    return r.Placement("at", true, true, s) && r.End();
}

// Reads "N" or "A-B" as 1-based clip numbers and stores them 0-based: "3" gives first = last = 2,
// and "2-5" gives 1 and 4. A leading or trailing dash leaves an empty side that ParseCount
// refuses. Numbers above kMaxClipNumber are refused, so the int32_t casts stay exact.
bool ParseClipRange(LineReader& r, const std::string& word, EditStep::Range& range) {
    size_t dash = word.find('-');
    int64_t a = 0, b = 0;
    // For a single number the comma expression copies a into b and still yields true, so both ends
    // are set.
    bool ok = dash == std::string::npos
                  ? ParseCount(word, a) && (b = a, true)
                  : ParseCount(word.substr(0, dash), a) && ParseCount(word.substr(dash + 1), b);
    if (!ok || a < 1 || b < 1 || a > kMaxClipNumber || b > kMaxClipNumber)
        return r.Fail("clip " + Quoted(word) + ": a clip number from 1, or a range like 2-5");
    if (b < a)
        return r.Fail("clip range " + Quoted(word) + " runs backwards");
    range.first = static_cast<int32_t>(a - 1);
    range.last = static_cast<int32_t>(b - 1);
    return true;
}

// Keywords are tried before clip numbers. First come all and none, then "at", which is only peeked
// because Placement takes it. Then come the step names, whose codes 0 to 5 follow the order of
// kSteps. Only after all of these come an optional add or toggle and a clip range.
bool ParseSelect(LineReader& r, EditStep& s) {
    static const std::pair<const char*, int32_t> kSteps[] = {
        {"first", 0}, {"last", 1},          {"previous", 2},
        {"next", 3},  {"previous-page", 4}, {"next-page", 5},
    };
    if (r.AtEnd())
        return r.Fail("which clips? (N, A-B, add, toggle, at TIME, all, none, first, last, next, "
                      "previous)");
    if (r.Take("all")) {
        s.verb = EditStep::Verb::SelectAll;
        return r.End();
    }
    if (r.Take("none")) {
        s.verb = EditStep::Verb::SelectNone;
        return r.End();
    }
    if (r.Peek() == "at") {
        s.verb = EditStep::Verb::SelectAt;
        return r.Placement("at", true, true, s) && r.End();
    }
    for (const auto& [name, code] : kSteps) {
        if (r.Take(name)) {
            s.verb = EditStep::Verb::SelectStep;
            s.step = code;
            // extend is optional and must be the last word of the line.
            s.extend = r.Take("extend");
            return r.End();
        }
    }
    // The default verb replaces the selection; add or toggle change it before the clip word is
    // read.
    s.verb = EditStep::Verb::SelectClips;
    if (r.Take("add"))
        s.verb = EditStep::Verb::SelectAdd;
    else if (r.Take("toggle"))
        s.verb = EditStep::Verb::SelectToggle;
    std::string word;
    if (!r.Word("clip", word) || !ParseClipRange(r, word, s.range))
        return false;
    // Toggle names one clip: "select toggle 4-4" passes because both ends are equal, while "4-5"
    // fails.
    if (s.verb == EditStep::Verb::SelectToggle && s.range.first != s.range.last)
        return r.Fail("toggle takes one clip");
    return r.End();
}

// "album open TAPE", "album detect [A-B]", "album subdivide SECONDS [A-B]",
// "album combine A-B", "album split N at TIME", "album thumbnail N at TIME" (TIME
// from the scene's start), "album insert N at TIME [track T]".
bool ParseAlbum(LineReader& r, EditStep& s) {
    using V = EditStep::Verb;
    std::string what;
    if (!r.Word("album command (open, detect, subdivide, combine, split, thumbnail, insert)", what))
        return false;
    if (what == "open") {
        s.verb = V::AlbumOpen;
        if (!r.Word("tape", s.path))
            return false;
        if (s.path.empty())
            return r.Fail("the file name is empty");
        return r.End();
    }
    // The scenes detect and subdivide act on: all, or those named.
    auto scenes = [&r, &s] {
        std::string named;
        if (r.AtEnd())
            return true;
        if (!r.Word("scenes", named) || !ParseClipRange(r, named, s.range))
            return false;
        s.hasRange = true;
        return true;
    };
    if (what == "detect") {
        s.verb = V::AlbumDetect;
        return scenes() && r.End();
    }
    if (what == "subdivide") {
        s.verb = V::AlbumSubdivide;
        // The seconds come before the optional range, so "album subdivide 5 2-4" cuts scenes 2 to
        // 4 into 5-second pieces.
        return r.Number("seconds", 1, 1000, s.amount) && scenes() && r.End();
    }
    std::string word;
    if (what == "combine") {
        s.verb = V::AlbumCombine;
        if (!r.Word("scenes", word) || !ParseClipRange(r, word, s.range))
            return false;
        // A single number gives first == last, which combine refuses.
        if (s.range.first == s.range.last)
            return r.Fail("combine takes two scenes or more, like 2-4");
        return r.End();
    }
    if (what == "split" || what == "thumbnail" || what == "insert") {
        s.verb = what == "split"       ? V::AlbumSplit
                 : what == "thumbnail" ? V::AlbumThumbnail
                                       : V::AlbumInsert;
        if (!r.Word("scene", word) || !ParseClipRange(r, word, s.range))
            return false;
        if (s.range.first != s.range.last)
            return r.Fail(what + " takes one scene");
        // Only album insert takes a track clause; for split and thumbnail, TIME counts from the
        // scene's start.
        return r.Placement("at", true, s.verb == V::AlbumInsert, s) && r.End();
    }
    return r.Fail("album " + Quoted(what) +
                  ": open, detect, subdivide, combine, split, thumbnail or insert");
}

// "volume add TRACK LEVEL at TIME", "volume move TRACK N LEVEL at TIME",
// "volume delete TRACK N": the points of a sound track's envelope, numbered
// from 1 in time order.
bool ParseVolume(LineReader& r, EditStep& s) {
    using V = EditStep::Verb;
    std::string what, word, why;
    if (!r.Word("volume command (add, move or delete)", what))
        return false;
    if (what == "add")
        s.verb = V::VolumeAdd;
    else if (what == "move")
        s.verb = V::VolumeMove;
    else if (what == "delete")
        s.verb = V::VolumeDelete;
    else
        return r.Fail("volume " + Quoted(what) + ": add, move or delete");
    if (!r.Word("track", word))
        return false;
    if (!ParseTrack(word, s.track, why))
        return r.Fail(why);
    // Only tracks 0, 3 and 4 carry a volume envelope, so the graphic track is refused here even
    // though ParseTrack accepts it.
    if (s.track != 0 && s.track != 3 && s.track != 4)
        return r.Fail("track " + Quoted(word) +
                      " has no sound (0 or video, 3 or sound, 4 or music)");
    // Move and delete name an existing point by its 1-based number, which is stored 0-based in
    // both ends of range: point 2 gives 1.
    if (s.verb != V::VolumeAdd) {
        int32_t point = 0;
        if (!r.Number("point", 1, kMaxClipNumber, point))
            return false;
        s.range.first = s.range.last = point - 1;
    }
    if (s.verb == V::VolumeDelete)
        return r.End();
    // LEVEL comes before the at clause, and add reads no point number before it.
    return r.Number("level", 0, 1000, s.level) && r.Placement("at", true, false, s) && r.End();
}

// Dispatches on the first word. Verbs with a grammar of their own go to their helpers; the rest
// are handled here, setting s.verb before reading arguments. Every branch ends with End except
// comment, whose text the caller reads from the raw line.
bool ParseLine(LineReader& r, EditStep& s) {
    using V = EditStep::Verb;
    std::string verb;
    // The caller only passes lines holding at least one word, so this read always yields the verb.
    r.Word("command", verb);
    if (verb == "insert")
        return ParseInsert(r, s);
    if (verb == "select")
        return ParseSelect(r, s);
    if (verb == "record") {
        std::string what;
        if (!r.Word("what to record (voiceover)", what))
            return false;
        if (what != "voiceover")
            return r.Fail("cannot record " + Quoted(what) + " (voiceover)");
        s.verb = EditStep::Verb::RecordVoiceover;
        // The at clause must come before "for DURATION"; "record voiceover for 5.00 at 10" fails
        // because Placement finds no at.
        if (!r.Placement("at", true, false, s))
            return false;
        if (!r.Take("for"))
            return r.Fail("\"for DURATION\" expected");
        if (!r.TimeValue("duration", false, s.duration))
            return false;
        if (s.duration <= 0)
            return r.Fail("the duration must not be 0");
        return r.End();
    }
    if (verb == "album")
        return ParseAlbum(r, s);
    if (verb == "volume")
        return ParseVolume(r, s);
    if (verb == "delete" || verb == "cut" || verb == "undo" || verb == "redo") {
        s.verb = verb == "delete" ? V::Delete
                 : verb == "cut"  ? V::Cut
                 : verb == "undo" ? V::Undo
                                  : V::Redo;
        return r.End();
    }
    // A bare copy puts the selection on the clipboard; with words after it, the command becomes
    // CopyTo and requires "to TIME".
    if (verb == "copy") {
        if (r.AtEnd()) {
            s.verb = V::Copy;
            return true;
        }
        s.verb = V::CopyTo;
        // copy and move use "to" as their placement keyword where paste uses "at".
        return r.Placement("to", true, true, s) && r.End();
    }
    if (verb == "paste") {
        s.verb = V::Paste;
        return r.Placement("at", true, true, s) && r.End();
    }
    if (verb == "move") {
        s.verb = V::Move;
        return r.Placement("to", true, true, s) && r.End();
    }
    if (verb == "trim") {
        std::string edge;
        if (!r.Word("start, end, overlap or transition", edge))
            return false;
        if (edge == "start")
            s.verb = V::TrimStart;
        else if (edge == "end")
            s.verb = V::TrimEnd;
        else if (edge == "overlap")
            s.verb = V::OverlapTrim;
        else if (edge == "transition")
            s.verb = V::TransitionDuration;
        else
            return r.Fail("trim " + Quoted(edge) + ": start, end, overlap or transition");
        // Trim amounts may carry a sign, so "trim start -1.00" is accepted and moves the start
        // earlier.
        if (!r.TimeValue("amount", true, s.amount))
            return false;
        // A zero change is refused; the sign alone gives the direction.
        if (s.amount == 0)
            return r.Fail("the amount must not be 0");
        return r.End();
    }
    if (verb == "zoom") {
        // The timeline's view commands: the whole movie, or a span from the
        // view's start.
        s.verb = V::Zoom;
        // An amount of 0 stands for the whole movie, which is why a given span must be above 0.
        if (r.Take("whole")) {
            s.amount = 0;
            return r.End();
        }
        if (!r.TimeValue("span", false, s.amount))
            return false;
        if (s.amount <= 0)
            return r.Fail("the span must not be 0");
        return r.End();
    }
    if (verb == "reset") {
        std::string edge;
        if (!r.Word("start or end", edge))
            return false;
        if (edge == "start")
            s.verb = V::ResetStart;
        else if (edge == "end")
            s.verb = V::ResetEnd;
        else
            return r.Fail("reset " + Quoted(edge) + ": start or end");
        return r.End();
    }
    if (verb == "split") {
        s.verb = V::Split;
        return r.Placement("at", true, false, s) && r.End();
    }
    if (verb == "reverse") {
        s.verb = V::Reverse;
        // off clears s.on; "on" or no word leaves s.on as it was, and any other word fails at End.
        if (r.Take("off"))
            s.on = false;
        else
            r.Take("on");
        return r.End();
    }
    if (verb == "comment") {
        s.verb = V::Comment;
        return true; // the text is taken from the line itself
    }
    if (verb == "save") {
        s.verb = V::Save;
        // The file is optional, and Word cannot fail here because AtEnd was checked. An empty
        // quoted name is refused rather than taken to mean the project's own file.
        if (!r.AtEnd()) {
            r.Word("file", s.path);
            if (s.path.empty())
                return r.Fail("the file name is empty");
        }
        return r.End();
    }
    return r.Fail("unknown command " + Quoted(verb));
}

// The text of a comment line: everything after the word "comment" and the
// blanks after it, as written (trailing blanks dropped), or one quoted word.
bool CommentText(const std::string& line, std::string& text, std::string& error) {
    // The caller passes the line from its first non-blank character, so find returns 0 and at + 7
    // points just past the word. A text starting with a quote must be exactly one quoted word. Any
    // other text is kept verbatim, inner blanks and quotes included: comment  a "b" c  gives a "b"
    // c.
    size_t at = line.find("comment");
    size_t i = at + 7;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::string rest = line.substr(i);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    // comment "" yields an empty text, which is how a comment is cleared.
    if (!rest.empty() && rest[0] == '"') {
        std::vector<std::string> words;
        if (!SplitWords(rest, words, error))
            return false;
        // When rest starts with a quote, SplitWords either fails or gives at least one word, so
        // words[1] exists whenever the size is not 1.
        if (words.size() != 1) {
            error = "unexpected " + Quoted(words[1]) + " after the quoted comment";
            return false;
        }
        text = words[0];
        return true;
    }
    text = rest;
    return true;
}

} // namespace

// 99 hours, 59 minutes, 59 seconds and the last frame of a second, as a frame count from Timecode;
// both forms ParseScriptTime reads are capped at this.
Time MaxScriptTime() {
    return Timecode::FromParts(99, 59, 59, Timecode::GetFramesPerSecond() - 1);
}

// A plain digit string is a frame count; anything else must be a timecode whose last field is two
// digits of frames. A leading sign is removed first and applied only after the cap check, so the
// cap bounds the magnitude. On failure out is left untouched, and error quotes the text and lists
// the accepted forms.
bool ParseScriptTime(const std::string& text, bool allowSign, Time& out, std::string& error) {
    // Every refusal names the forms there are.
    const int64_t fps = Timecode::GetFramesPerSecond();
    const std::string forms =
        "; a time is frames (95) or a timecode with two digits of frames: H:MM:SS.FF, M:SS.FF, "
        "S.FF or .FF, or H:MM:SS:FF, M:SS:FF or S:FF (4:00 is four seconds)";
    auto fail = [&](const std::string& why) {
        error = Quoted(text) + why + forms;
        return false;
    };
    std::string s = text;
    bool negative = false;
    // A lone sign leaves s empty, which fails just below.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (!allowSign)
            return fail(" is not a time here (no sign allowed)");
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    if (s.empty())
        return fail(" is not a time");
    int64_t frames = 0;
    if (AllDigits(s)) {
        // Twelve digits stay far inside stoll's range; the cap check at the end decides whether
        // the count is usable.
        if (s.size() > 12) {
            error = Quoted(text) + " is too long a time";
            return false;
        }
        frames = std::stoll(s);
    } else {
        // A timecode: clock fields from the left (hours, minutes, seconds),
        // then two digits of frames after a '.' or as the last ':' field.
        std::vector<std::string> fields;
        size_t from = 0;
        // Splits at every ':' and '.', so "1:02.15" gives the fields 1, 02 and 15. The empty field
        // before ".05" is kept here and dropped below.
        for (;;) {
            size_t cut = s.find_first_of(":.", from);
            fields.push_back(s.substr(from, cut == std::string::npos ? cut : cut - from));
            if (cut == std::string::npos)
                break;
            from = cut + 1;
        }
        const size_t dot = s.find('.');
        // The dot may appear once and only before the frames, so "1.02:03" and "1.2.3" are both
        // refused.
        if (dot != std::string::npos &&
            (s.find('.', dot + 1) != std::string::npos || s.find(':', dot) != std::string::npos))
            return fail(" is not a time (the frames come last, after one \".\")");
        // ".FF" has no clock field; "S.FF" and "S:FF" have one, and so on.
        const bool noClock = dot == 0;
        // Dropping the empty first field of ".05" leaves only the frames field, giving 5 frames.
        if (noClock)
            fields.erase(fields.begin());
        // At most hours, minutes, seconds and frames. Without a dot at least one ':' is needed,
        // since a bare number was already read as frames above.
        if (fields.size() > 4 || (dot == std::string::npos && fields.size() < 2))
            return fail(" is not a time");
        const std::string& framesText = fields.back();
        if (framesText.size() != 2 || !AllDigits(framesText))
            return fail(std::string(" is not a time: the frames after the last \"") +
                        (dot != std::string::npos ? "." : ":") +
                        "\" take exactly two digits (3.05 is 3 seconds and 5 frames; there "
                        "are no decimal seconds)");
        int64_t frameValue = (framesText[0] - '0') * 10 + (framesText[1] - '0');
        int64_t values[3] = {0, 0, 0}; // seconds, minutes, hours
        const size_t clocks = fields.size() - 1;
        // Walks the clock fields right to left, so values[0] is seconds. For "1:02.15", k = 0
        // reads "02" as seconds and k = 1 reads "1" as minutes; at 25 frames a second the total is
        // 15 + (2 + 60) × 25 = 1565 frames.
        for (size_t k = 0; k < clocks; ++k) {
            // Counted from the right: seconds, minutes, hours.
            const std::string& f = fields[clocks - 1 - k];
            // The leftmost field may have up to nine digits and is not limited to 59, so "90.00"
            // is ninety seconds; fields to its right need exactly two digits.
            const bool leading = k == clocks - 1;
            if (!ParseCount(f, values[k]) || (!leading && f.size() != 2))
                return fail(std::string(" is not a time: ") +
                            (leading ? "each field is a number"
                                     : "minutes and seconds after a ':' take two digits"));
            // A field below the leading one is a clock field.
            if (!leading && values[k] > 59)
                return fail(std::string(": ") + (k == 0 ? "seconds" : "minutes") +
                            " must be below 60");
        }
        // FF is checked against the current frame rate, so at 25 frames a second "1.30" is
        // refused.
        if (frameValue >= fps)
            return fail(": frames must be below " + std::to_string(fps) +
                        " (FF counts frames, not hundredths of a second)");
        // Example: "4:00" has one clock field holding 4 seconds and zero frames, giving 4 × fps.
        frames = frameValue + (values[0] + values[1] * 60 + values[2] * 3600) * fps;
    }
    // The cap is applied before the sign, so "-100:00:00.00" is refused as too long just like its
    // positive form.
    if (frames > MaxScriptTime()) {
        error = Quoted(text) + " is longer than " + Timecode::Format(MaxScriptTime());
        return false;
    }
    out = static_cast<Time>(negative ? -frames : frames);
    return true;
}

// out is emptied first and replaced only on success, so a failing script leaves it with no steps.
// Lines are counted from 1 with blank and # lines included, so a reported number matches the text.
bool ParseEditScript(const std::string& text, EditScript& out, std::string& error) {
    out.steps.clear();
    EditScript script;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        // Splits on '\n' and drops one trailing '\r' per line, so both line-end styles read the
        // same; a last line without '\n' is still read.
        size_t end = text.find('\n', pos);
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        // Control characters other than tab are refused before anything else, even in
        // blank-looking and # lines.
        for (unsigned char c : line)
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return fail("control character " + Quoted(std::string(1, static_cast<char>(c))) +
                            " in the line");
        size_t first = line.find_first_not_of(" \t");
        // A # starts a skipped line only as the first non-blank character; later in a line it is
        // part of a word.
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words;
        std::string why;
        // Comment text is taken whole; only its first word is split here.
        bool isComment =
            line.compare(first, 7, "comment") == 0 &&
            (first + 7 == line.size() || line[first + 7] == ' ' || line[first + 7] == '\t');
        // A comment's text may hold unbalanced quotes, so only the word "comment" goes to
        // ParseLine and CommentText reads the text afterwards. A word such as "commentary" fails
        // the blank-or-end test, goes through SplitWords and is refused as an unknown command.
        if (isComment)
            words.push_back("comment");
        else if (!SplitWords(line, words, why))
            return fail(why);
        LineReader reader(std::move(words));
        EditStep step;
        // Each step keeps the script line it came from.
        step.line = lineNumber;
        if (!ParseLine(reader, step))
            return fail(reader.error);
        // The text is read only after ParseLine has accepted the line, from the line starting at
        // the word itself.
        if (isComment && !CommentText(line.substr(first), step.text, why))
            return fail(why);
        script.steps.push_back(std::move(step));
    }
    out = std::move(script);
    return true;
}

// Returns a fixed text describing the grammar the parsers above accept, with the same forms and
// ranges: the track words, 1 to 1000 seconds for subdivide, levels 0 to 1000, and the time forms
// of ParseScriptTime.
const char* EditScriptHelp() {
    return "An edit script has one command a line. Blank lines and lines whose first\n"
           "character (after blanks) is # are skipped. Words are separated by blanks; a\n"
           "word with blanks is written in double quotes, with \\\" for a quote and \\\\ for\n"
           "a backslash.\n"
           "\n"
           "TIME is a number of frames (95) or a timecode as Orvik shows it, always with\n"
           "two digits of frames: H:MM:SS.FF and its short forms (1:02.15, 4.00, .05) or\n"
           "HH:MM:SS:FF and its short forms (4:00 is four seconds). 3.05 is 3 seconds\n"
           "and 5 frames; there are no decimal seconds (3.5 is no time). BY is a TIME\n"
           "with an optional sign (+10, -1.00).\n"
           "TRACK is 0 or video, 1 or graphic (title), 3 or sound, 4 or music; without\n"
           "one a clip goes to the natural track of what it shows. Clips are numbered\n"
           "from 1 in the order of the movie's clip list, as in the table of orvik dump.\n"
           "Each line is one command, like one gesture of a user: undo takes back one\n"
           "line. The editing commands act on the selection, like the menu commands.\n"
           "\n"
           "  insert scene FILE FIRST END at TIME [track TRACK]\n"
           "      the frames FIRST up to END (not included) of a video file, counted in\n"
           "      the file's own frames (a 25 or 60 fps clip's too) up to its last\n"
           "  insert graphic FILE DURATION at TIME [track TRACK]\n"
           "      a picture or title file shown for DURATION\n"
           "  insert grab FILE DURATION at TIME [track TRACK]\n"
           "      a frame the frame grabber saved as a picture, shown for DURATION\n"
           "      (on the graphic track unless another is named)\n"
           "  insert sound FILE [FIRST END] at TIME [track TRACK]\n"
           "      a WAV file, whole or the part FIRST up to END\n"
           "  insert transition KIND NUMBER DURATION at TIME [track TRACK]\n"
           "      an effect of kind KIND (0-19; 1 dissolve, 2 fade, 3 wipe) with album\n"
           "      NUMBER; a wipe is the album's wipe of that NUMBER, pattern and all\n"
           "      (6343 circle, 6367 clock, 50523 spiral, ...); other numbers are refused\n"
           "  insert cd TRACK FIRST END at TIME\n"
           "      the part FIRST up to END of track TRACK (1, 2, ...) of the audio CD in\n"
           "      the drive, on the music track; the CD needs a title (orvik cd register)\n"
           "  insert midi FILE at TIME  a MIDI file, whole, on the music track\n"
           "  record voiceover at TIME for DURATION\n"
           "      plays the movie from TIME and records the sound input for DURATION\n"
           "      onto the sound-effects track (stopping early before a sound effect)\n"
           "  select N | A-B          exactly clip N, or clips A to B (a click, a rubber\n"
           "                          band)\n"
           "  select add N | A-B      these clips as well (with Shift)\n"
           "  select toggle N         clip N the other way (a click with Control)\n"
           "  select at TIME [track TRACK]   the clip playing at TIME, as a click there\n"
           "  select all | none\n"
           "  select first|last|next|previous|next-page|previous-page [extend]\n"
           "      as the keys Home, End, arrows and page keys (extend: with Shift)\n"
           "  delete                  the selected clips and their transitions\n"
           "  cut                     the same, onto the clipboard\n"
           "  copy                    the selected clips onto the clipboard\n"
           "  copy to TIME [track TRACK]   a copy of the selected clips at TIME\n"
           "  move to TIME [track TRACK]   the selected clips to TIME\n"
           "  paste at TIME [track TRACK]  the clipboard's clips at TIME\n"
           "  trim start BY           the first selected clip's start (+ later, shorter)\n"
           "  trim end BY             its end (+ later, longer)\n"
           "  trim overlap BY         the cut at its end (BY > 0) or start (BY < 0),\n"
           "                          moving its neighbour's edge with it\n"
           "  trim transition BY      the first selected transition's duration\n"
           "  reset start | end       the first selected clip back to its source's edge\n"
           "  split at TIME           the first selected clip, at movie time TIME\n"
           "  reverse [on|off]        the direction of the selected transition under the\n"
           "                          movie's position\n"
           "  comment TEXT            the first selected clip's comment: the rest of the\n"
           "                          line, or one quoted word (\"\" clears it)\n"
           "  zoom whole | SPAN       the timeline's view: the whole movie, or SPAN from\n"
           "                          the view's start (undo goes back)\n"
           "  undo | redo\n"
           "  save [FILE]             the project, to its own file or FILE\n"
           "\n"
           "The scene album (its scene file beside the tape is written after each line):\n"
           "  album open TAPE         show the scenes of a captured video file\n"
           "  album detect [A-B]      find the scenes again, in scenes A to B or in all\n"
           "  album subdivide SECONDS [A-B]  cut scenes A to B (or every scene) into\n"
           "                          pieces of SECONDS (1 to 1000)\n"
           "  album combine A-B       join scenes A to B into one\n"
           "  album split N at TIME   cut scene N TIME after its start\n"
           "  album thumbnail N at TIME  show scene N by its frame TIME after its start\n"
           "  album insert N at TIME [track T]  put scene N into the movie at TIME\n"
           "\n"
           "The volume envelope of a sound track (TRACK 0 or video for the scenes' sound,\n"
           "3 or sound, 4 or music); LEVEL is 0 (silence) to 1000, 500 unchanged; the\n"
           "points of a track are numbered from 1 in time order:\n"
           "  volume add TRACK LEVEL at TIME      a point where sound plays\n"
           "  volume move TRACK N LEVEL at TIME   point N to LEVEL at TIME\n"
           "  volume delete TRACK N               point N\n";
}

} // namespace orvik
