/*
 * Provides the program's mixer. Get hands out a mixer set with Install if there is one, else a
 * machine mixer opened once from ALSA's default card, else an in-memory MemoryMixer when ALSA
 * gives no card with mixer elements. AlsaMixer turns each call into a lookup of a simple mixer
 * element by name at index 0, then a read or write of its playback or capture volume or switch,
 * converting between the element's raw range and percent. MemoryMixer keeps volumes, mute or
 * selection flags and named switches in maps. The machine mixer lives in a file-level pointer
 * until Close drops it.
 */
#include "platform/audio/SystemMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace orvik {

namespace {

// Used by both mixers on every percent they store or send to the card: 130 becomes 100 and -5
// becomes 0.
int32_t ClampPercent(int32_t percent) {
    return std::clamp<int32_t>(percent, 0, 100);
}

// Not owned: whoever calls Install keeps the mixer alive. While this is set, Get ignores the
// machine mixer entirely.
SystemMixer* installed = nullptr;

// ALSA writes its own complaints to stderr when there is no card; a machine
// without one simply gets the in-memory mixer.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
// The machine's mixer, created lazily by Get and destroyed by Close; a Get after Close opens it
// again.
std::unique_ptr<SystemMixer> machine;

// ALSA's simple mixer: a line is a simple element of that name with a
// playback volume (playback destination) or a capture volume (recording
// destination); the main output volume is the playback volume of "Master",
// or of "PCM" on cards without one. The element's raw range is mapped onto
// percent, rounded to the nearest step.
class AlsaMixer : public SystemMixer {
public:
    // Takes the loaded handle over: the destructor closes it.
    AlsaMixer(snd_mixer_t* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    ~AlsaMixer() override { snd_mixer_close(handle_); }

    std::string GetName() const override { return name_; }

    bool HasLine(Destination destination, const std::string& line) const override {
        return Find(destination, line) != nullptr;
    }

    // Reads the left channel, and the right one only for a stereo element; a mono element's single
    // value is read as front left and reported for both channels.
    bool GetVolume(Destination destination, const std::string& line, int32_t& left,
                   int32_t& right) const override {
        snd_mixer_elem_t* elem = Find(destination, line);
        if (!elem)
            return false;
        return ReadChannel(elem, destination, SND_MIXER_SCHN_FRONT_LEFT, left) &&
               ReadChannel(elem, destination,
                           Mono(elem, destination) ? SND_MIXER_SCHN_FRONT_LEFT
                                                   : SND_MIXER_SCHN_FRONT_RIGHT,
                           right);
    }

    bool SetVolume(Destination destination, const std::string& line, int32_t left,
                   int32_t right) override {
        snd_mixer_elem_t* elem = Find(destination, line);
        if (!elem)
            return false;
        // A mono element has one value, so only `left` is written and `right` is dropped.
        if (Mono(elem, destination))
            return WriteChannel(elem, destination, SND_MIXER_SCHN_MONO, left);
        return WriteChannel(elem, destination, SND_MIXER_SCHN_FRONT_LEFT, left) &&
               WriteChannel(elem, destination, SND_MIXER_SCHN_FRONT_RIGHT, right);
    }

    // The left channel of Master, or of PCM, stands for the whole main volume.
    bool GetMasterVolume(int32_t& percent) const override {
        snd_mixer_elem_t* elem = MasterElement();
        return elem && ReadChannel(elem, Destination::playback, SND_MIXER_SCHN_FRONT_LEFT, percent);
    }

    bool SetMasterVolume(int32_t percent) override {
        snd_mixer_elem_t* elem = MasterElement();
        if (!elem)
            return false;
        // Every playback channel gets the same raw value: 40 percent of a range of 0 … 87 is 0 +
        // lround(34.8) = 35.
        long low = 0, high = 0;
        snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
        return snd_mixer_selem_set_playback_volume_all(elem, ToRaw(percent, low, high)) == 0;
    }

    // The alsa-lib version from the header this was built with, not one asked of the card.
    uint32_t GetDriverVersion() const override { return SND_LIB_VERSION; }

    // A playback switch on is a line that sounds; a capture switch on is a
    // line selected for recording; a line's own switch is the element named
    // "<line> <name>" with a switch of either side.
    bool GetMute(const std::string& line, bool& muted) const override {
        // No element, no playback switch, or a failed read all answer false. The switch is read on
        // front left only, and off means muted.
        snd_mixer_elem_t* elem = FindAny(line);
        int on = 1;
        if (!elem || !snd_mixer_selem_has_playback_switch(elem) ||
            snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) != 0)
            return false;
        muted = on == 0;
        return true;
    }
    // Writes all playback channels at once; muted writes 0, i.e. switch off.
    bool SetMute(const std::string& line, bool muted) override {
        snd_mixer_elem_t* elem = FindAny(line);
        return elem && snd_mixer_selem_has_playback_switch(elem) &&
               snd_mixer_selem_set_playback_switch_all(elem, muted ? 0 : 1) == 0;
    }
    // Selection for recording is the element's capture switch, read on front left.
    bool GetRecordSelect(const std::string& line, bool& selected) const override {
        snd_mixer_elem_t* elem = FindAny(line);
        int on = 0;
        if (!elem || !snd_mixer_selem_has_capture_switch(elem) ||
            snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) != 0)
            return false;
        selected = on != 0;
        return true;
    }
    bool SetRecordSelect(const std::string& line, bool selected) override {
        snd_mixer_elem_t* elem = FindAny(line);
        return elem && snd_mixer_selem_has_capture_switch(elem) &&
               snd_mixer_selem_set_capture_switch_all(elem, selected ? 1 : 0) == 0;
    }
    bool GetSwitch(const std::string& line, const std::string& name, bool& on) const override {
        // The element is named by line and switch, e.g. "Mic Boost". Its playback switch is tried
        // first, then its capture switch, so an element with both reports the playback one.
        snd_mixer_elem_t* elem = FindAny(line + " " + name);
        int value = 0;
        if (elem && snd_mixer_selem_has_playback_switch(elem) &&
            snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0) {
            on = value != 0;
            return true;
        }
        if (elem && snd_mixer_selem_has_capture_switch(elem) &&
            snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0) {
            on = value != 0;
            return true;
        }
        return false;
    }
    bool SetSwitch(const std::string& line, const std::string& name, bool on) override {
        // Same order as GetSwitch: an element with a playback switch has only that one written.
        snd_mixer_elem_t* elem = FindAny(line + " " + name);
        if (elem && snd_mixer_selem_has_playback_switch(elem))
            return snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0) == 0;
        if (elem && snd_mixer_selem_has_capture_switch(elem))
            return snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0) == 0;
        return false;
    }

private:
    // Unlike Find, this checks nothing about the element's volumes, so an element with only
    // switches is found. The id lives on the stack (alloca) and goes when this returns.
    snd_mixer_elem_t* FindAny(const std::string& line) const {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, line.c_str());
        return snd_mixer_find_selem(handle_, id);
    }

    // Low end plus the percent's share of the range, rounded: with a range of 0 … 31 and 50
    // percent, lround(15.5) = 16.
    static long ToRaw(int32_t percent, long low, long high) {
        return low + std::lround(static_cast<double>(high - low) * ClampPercent(percent) / 100.0);
    }
    // The inverse of ToRaw, rounded; a range with no width reads as 0. Raw 16 in 0 … 31 gives
    // lround(51.6) = 52, so on a coarse range a value written and read back can differ by a step.
    static int32_t ToPercent(long raw, long low, long high) {
        if (high <= low)
            return 0;
        return static_cast<int32_t>(std::lround(100.0 * (raw - low) / (high - low)));
    }

    // An element counts as a line only if it has a volume on the side asked for, so an element
    // with only a capture volume is no playback line.
    snd_mixer_elem_t* Find(Destination destination, const std::string& line) const {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, line.c_str());
        snd_mixer_elem_t* elem = snd_mixer_find_selem(handle_, id);
        if (!elem)
            return nullptr;
        bool has = destination == Destination::playback ? snd_mixer_selem_has_playback_volume(elem)
                                                        : snd_mixer_selem_has_capture_volume(elem);
        return has ? elem : nullptr;
    }

    // The main volume is "Master" if it has a playback volume, else "PCM". With neither, null, and
    // the master calls answer false.
    snd_mixer_elem_t* MasterElement() const {
        snd_mixer_elem_t* elem = Find(Destination::playback, "Master");
        return elem ? elem : Find(Destination::playback, "PCM");
    }

    static bool Mono(snd_mixer_elem_t* elem, Destination destination) {
        return destination == Destination::playback ? snd_mixer_selem_is_playback_mono(elem)
                                                    : snd_mixer_selem_is_capture_mono(elem);
    }

    // Each side is read with its own range: playback and capture ranges of one element can differ.
    static bool ReadChannel(snd_mixer_elem_t* elem, Destination destination,
                            snd_mixer_selem_channel_id_t channel, int32_t& percent) {
        long low = 0, high = 0, raw = 0;
        if (destination == Destination::playback) {
            snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
            if (snd_mixer_selem_get_playback_volume(elem, channel, &raw) != 0)
                return false;
        } else {
            snd_mixer_selem_get_capture_volume_range(elem, &low, &high);
            if (snd_mixer_selem_get_capture_volume(elem, channel, &raw) != 0)
                return false;
        }
        percent = ToPercent(raw, low, high);
        return true;
    }

    // The percent is clamped and mapped by ToRaw onto the chosen side's range before one channel
    // is written.
    static bool WriteChannel(snd_mixer_elem_t* elem, Destination destination,
                             snd_mixer_selem_channel_id_t channel, int32_t percent) {
        long low = 0, high = 0;
        if (destination == Destination::playback) {
            snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
            return snd_mixer_selem_set_playback_volume(elem, channel, ToRaw(percent, low, high)) ==
                   0;
        }
        snd_mixer_selem_get_capture_volume_range(elem, &low, &high);
        return snd_mixer_selem_set_capture_volume(elem, channel, ToRaw(percent, low, high)) == 0;
    }

    snd_mixer_t* handle_;
    // The card's name from its control interface, or the card string when that could not be read.
    std::string name_;
};

} // namespace

std::unique_ptr<SystemMixer> SystemMixer::OpenAlsa(const std::string& card) {
    snd_mixer_t* handle = nullptr;
    if (snd_mixer_open(&handle, 0) != 0 || !handle)
        return nullptr;
    // Attach, simple-element registration and load must all succeed, and the card must show
    // elements. Otherwise the handle is closed and null returned, which Get takes as "no card".
    if (snd_mixer_attach(handle, card.c_str()) != 0 ||
        snd_mixer_selem_register(handle, nullptr, nullptr) != 0 || snd_mixer_load(handle) != 0 ||
        snd_mixer_get_count(handle) == 0) {
        snd_mixer_close(handle);
        return nullptr;
    }
    // The name for the log starts as the card string and is replaced only when the control
    // interface opens and answers.
    std::string name = card;
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, card.c_str(), 0) == 0) {
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) == 0)
            name = snd_ctl_card_info_get_name(info);
        snd_ctl_close(ctl);
    }
    return std::make_unique<AlsaMixer>(handle, name);
}

SystemMixer& SystemMixer::Get() {
    // An installed mixer skips opening altogether. Otherwise the first call tries ALSA once and
    // keeps whatever it got, so a failed ALSA is not tried again until Close.
    if (installed)
        return *installed;
    if (!machine) {
        // ALSA's messages are silenced only around the open; null afterwards restores ALSA's own
        // handler, so later errors print again.
        snd_lib_error_set_handler(&QuietAlsa);
        machine = OpenAlsa("default");
        snd_lib_error_set_handler(nullptr);
        // No card or no mixer: the in-memory mixer with the usual lines.
        if (!machine)
            machine = std::make_unique<MemoryMixer>();
    }
    return *machine;
}

void SystemMixer::Install(SystemMixer* mixer) {
    installed = mixer;
}

void SystemMixer::Close() {
    // An installed mixer stays in force; only the machine mixer is destroyed, which closes its
    // ALSA handle.
    machine.reset();
}

MemoryMixer::MemoryMixer() {
    for (const char* line : {"CD", "Line", "Mic", "MIDI", "Wave"})
        AddLine(Destination::playback, line, 50);
    for (const char* line : {"CD", "Line", "Mic", "MIDI"})
        AddLine(Destination::recording, line, 50);
    // Must come after the AddLine calls: AddLine sets each flag false, so setting Mic's selection
    // first would be undone.
    flags_[{Destination::recording, "Mic"}] = true;
    AddSwitch("Mic", "Boost", false);
    AddSwitch("Mic", "Monitor", false);
}

bool MemoryMixer::GetMute(const std::string& line, bool& muted) const {
    // Mute is the line's playback flag: a line that exists only under recording has no mute.
    auto found = flags_.find({Destination::playback, line});
    if (found == flags_.end())
        return false;
    muted = found->second;
    return true;
}

bool MemoryMixer::SetMute(const std::string& line, bool muted) {
    auto found = flags_.find({Destination::playback, line});
    if (found == flags_.end())
        return false;
    found->second = muted;
    return true;
}

bool MemoryMixer::GetRecordSelect(const std::string& line, bool& selected) const {
    // Selection is the line's recording flag, set only for lines added under recording.
    auto found = flags_.find({Destination::recording, line});
    if (found == flags_.end())
        return false;
    selected = found->second;
    return true;
}

bool MemoryMixer::SetRecordSelect(const std::string& line, bool selected) {
    auto found = flags_.find({Destination::recording, line});
    if (found == flags_.end())
        return false;
    found->second = selected;
    return true;
}

bool MemoryMixer::GetSwitch(const std::string& line, const std::string& name, bool& on) const {
    // Switches are keyed by line and name with no destination, and exist only once AddSwitch made
    // them, as for Mic's two in the constructor.
    auto found = switches_.find({line, name});
    if (found == switches_.end())
        return false;
    on = found->second;
    return true;
}

bool MemoryMixer::SetSwitch(const std::string& line, const std::string& name, bool on) {
    auto found = switches_.find({line, name});
    if (found == switches_.end())
        return false;
    found->second = on;
    return true;
}

void MemoryMixer::AddSwitch(const std::string& line, const std::string& name, bool on) {
    switches_[{line, name}] = on;
}

bool MemoryMixer::HasLine(Destination destination, const std::string& line) const {
    return lines_.count({destination, line}) != 0;
}

bool MemoryMixer::GetVolume(Destination destination, const std::string& line, int32_t& left,
                            int32_t& right) const {
    // Both writers of lines_ clamp, so what comes back is within 0 … 100.
    auto found = lines_.find({destination, line});
    if (found == lines_.end())
        return false;
    left = found->second.first;
    right = found->second.second;
    return true;
}

bool MemoryMixer::SetVolume(Destination destination, const std::string& line, int32_t left,
                            int32_t right) {
    auto found = lines_.find({destination, line});
    if (found == lines_.end())
        return false;
    found->second = {ClampPercent(left), ClampPercent(right)};
    return true;
}

bool MemoryMixer::GetMasterVolume(int32_t& percent) const {
    // The in-memory main volume cannot be missing, so both master calls succeed.
    percent = master_;
    return true;
}

bool MemoryMixer::SetMasterVolume(int32_t percent) {
    master_ = ClampPercent(percent);
    return true;
}

void MemoryMixer::AddLine(Destination destination, const std::string& line, int32_t percent) {
    // Replacing a line also resets both channels to the clamped percent and its flag to false:
    // unmuted for playback, not selected for recording.
    lines_[{destination, line}] = {ClampPercent(percent), ClampPercent(percent)};
    flags_[{destination, line}] = false;
}

void MemoryMixer::RemoveLine(Destination destination, const std::string& line) {
    // Removes the volume and flag only; switches stored under the same line name are keyed apart
    // and stay.
    lines_.erase({destination, line});
    flags_.erase({destination, line});
}

} // namespace orvik
