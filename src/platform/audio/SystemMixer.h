#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace orvik {

// The sound card's mixer as the program uses it: named lines under two
// destinations (playback and recording), each with a volume per channel in
// percent (0 … 100), and the playback destination's own volume, the main
// output volume.
//
// The mixer of this machine sits on ALSA's simple mixer when a sound card
// with a mixer exists; otherwise (headless machines, tests) it is an
// in-memory mixer with the usual lines. Callers never know which.
//
// Used on the user-interface thread only.
class SystemMixer {
public:
    enum class Destination { playback, recording };

    virtual ~SystemMixer() = default;

    // The device's name, for the log.
    virtual std::string GetName() const = 0;
    // Whether the destination has a line of this name with a volume.
    virtual bool HasLine(Destination destination, const std::string& line) const = 0;
    // A line's volume per channel; false when there is no such line.
    virtual bool GetVolume(Destination destination, const std::string& line, int32_t& left,
                           int32_t& right) const = 0;
    // Sets both channels; percentages outside 0 … 100 are taken as the
    // nearest end. False when there is no such line or the card refused.
    virtual bool SetVolume(Destination destination, const std::string& line, int32_t left,
                           int32_t right) = 0;
    // The main output volume (both channels alike).
    virtual bool GetMasterVolume(int32_t& percent) const = 0;
    virtual bool SetMasterVolume(int32_t percent) = 0;
    // The driver's version, for the log (0 when it tells none).
    virtual uint32_t GetDriverVersion() const { return 0; }

    // A line's on/off switches, each answering false when the line has no
    // such switch: its mute on the playback side, its selection for
    // recording, and a switch of its own by name ("Boost", "Monitor").
    virtual bool GetMute(const std::string& /*line*/, bool& /*muted*/) const { return false; }
    virtual bool SetMute(const std::string& /*line*/, bool /*muted*/) { return false; }
    virtual bool GetRecordSelect(const std::string& /*line*/, bool& /*selected*/) const {
        return false;
    }
    virtual bool SetRecordSelect(const std::string& /*line*/, bool /*selected*/) { return false; }
    virtual bool GetSwitch(const std::string& /*line*/, const std::string& /*name*/,
                           bool& /*on*/) const {
        return false;
    }
    virtual bool SetSwitch(const std::string& /*line*/, const std::string& /*name*/, bool /*on*/) {
        return false;
    }

    // The mixer in force: an installed one, else the machine's, opened on
    // first use (ALSA's default card when it has a mixer, else in memory).
    static SystemMixer& Get();
    // Installs `mixer` (not owned) in place of the machine's; null goes back.
    static void Install(SystemMixer* mixer);
    // Drops the machine's mixer, so the next Get opens it again.
    static void Close();

    // ALSA's simple mixer of `card` ("default", "hw:0"); null when there is
    // no such card or it has no mixer elements.
    static std::unique_ptr<SystemMixer> OpenAlsa(const std::string& card = "default");
};

// A mixer that keeps its levels in memory. It starts with the lines of a
// common sound card: "CD", "Line", "Mic", "MIDI" and "Wave" for playback,
// "CD", "Line", "Mic" and "MIDI" for recording, all at 50 percent, and a main
// output volume of 50 percent; no line muted, the microphone selected for
// recording, and the microphone's "Boost" and "Monitor" switches off.
class MemoryMixer : public SystemMixer {
public:
    MemoryMixer();

    std::string GetName() const override { return "Memory mixer"; }
    bool HasLine(Destination destination, const std::string& line) const override;
    bool GetVolume(Destination destination, const std::string& line, int32_t& left,
                   int32_t& right) const override;
    bool SetVolume(Destination destination, const std::string& line, int32_t left,
                   int32_t right) override;
    bool GetMasterVolume(int32_t& percent) const override;
    bool SetMasterVolume(int32_t percent) override;
    bool GetMute(const std::string& line, bool& muted) const override;
    bool SetMute(const std::string& line, bool muted) override;
    bool GetRecordSelect(const std::string& line, bool& selected) const override;
    bool SetRecordSelect(const std::string& line, bool selected) override;
    bool GetSwitch(const std::string& line, const std::string& name, bool& on) const override;
    bool SetSwitch(const std::string& line, const std::string& name, bool on) override;

    // Adds (or replaces) a line, unmuted and not selected.
    void AddLine(Destination destination, const std::string& line, int32_t percent);
    void RemoveLine(Destination destination, const std::string& line);
    // Adds (or replaces) a switch of a line's own.
    void AddSwitch(const std::string& line, const std::string& name, bool on);

private:
    using Key = std::pair<Destination, std::string>;
    std::map<Key, std::pair<int32_t, int32_t>> lines_;
    std::map<Key, bool> flags_; // playback: muted; recording: selected
    std::map<std::pair<std::string, std::string>, bool> switches_;
    int32_t master_ = 50;
};

} // namespace orvik
