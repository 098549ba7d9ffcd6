#pragma once

namespace orvik {

// What a player's graph is built for. The numbers are the player's own for
// the modes (a player window is made and switched with them).
enum class GraphMode : int {
    kPreview = 2,        // the edit window's player: sound, CD and MIDI too
    kDefault = 3,        // what a player means when it names none: the preview
    kFile = 5,           // making a movie file: the file output's filters
    kVoiceArmed = 6,     // voice-over, ready to record: pictures only
    kVoiceRecording = 7, // voice-over, recording: pictures only
};

// The mode a player's number stands for (the default is the preview).
constexpr GraphMode ActualGraphMode(int number) {
    const auto mode = static_cast<GraphMode>(number);
    return mode == GraphMode::kDefault ? GraphMode::kPreview : mode;
}

// The voice-over modes play no sound of the movie.
constexpr bool IsVoiceOver(GraphMode mode) {
    return mode == GraphMode::kVoiceArmed || mode == GraphMode::kVoiceRecording;
}

} // namespace orvik
