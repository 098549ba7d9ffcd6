/*
 * Names the sound card's lines, reads and sets the capture input's recording level as a balance
 * and volume, and meters that input. MeterOn hands the shared sound input a callback that raises
 * per-channel peaks on the sound library's thread. GetLevels, on the user-interface thread, takes
 * those peaks, resets them and smooths them. The two sides share only the Peaks block, whose
 * atomics carry the values between threads.
 */
#include "capture/Capturer.h"

#include "base/SettingsBase.h"
#include "capture/AudioMixerConnection.h"
#include "platform/audio/SoundInput.h"
#include "platform/audio/SystemMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvik {

// The peaks of the blocks heard since the meter was last read, per channel
// in 0 … 1; written on the sound library's thread, taken on the UI thread.
struct Capturer::Peaks {
    std::atomic<float> peak[2] = {0.0f, 0.0f};
};

namespace {

using Dest = SystemMixer::Destination;

// The name set in the settings, or a built-in name when there are no current settings.
std::string FirstName(int32_t line) {
    SettingsBase* s = SettingsBase::Current();
    switch (line) {
    case Capturer::lineCd:
        return s ? s->GetAudioMixerCd() : "CD";
    case Capturer::lineIn:
        return s ? s->GetAudioMixerLineIn() : "Line";
    case Capturer::lineMic:
        return s ? s->GetAudioMixerMic() : "Mic";
    case Capturer::lineMidi:
        return "MIDI";
    case Capturer::lineWave:
        return s ? s->GetAudioMixerWave() : "Wave";
    default:
        return "Unknown";
    }
}

// Fallback names, tried when the card has no line under the first name.
std::string SecondName(int32_t line) {
    switch (line) {
    case Capturer::lineCd:
        return "Compact Disc";
    case Capturer::lineIn:
        return "Aux";
    case Capturer::lineMic:
        return "Mike";
    case Capturer::lineMidi:
        return "Synth";
    case Capturer::lineWave:
        return "wav";
    default:
        return "Unknown";
    }
}

} // namespace

Capturer::Capturer() : peaks_(std::make_shared<Peaks>()) {}

Capturer::~Capturer() {
    MeterOff();
}

std::string Capturer::LineName(int32_t line, bool recording) {
    std::string first = FirstName(line);
    // Indexes outside the five lines return "Unknown" without asking the mixer.
    if (line < lineCd || line > lineWave)
        return first;
    Dest d = recording ? Dest::recording : Dest::playback;
    return SystemMixer::Get().HasLine(d, first) ? first : SecondName(line);
}

int32_t Capturer::InputLine() {
    SettingsBase* s = SettingsBase::Current();
    return s && s->Number(SettingsBase::Key::audioInput) == 1 ? lineMic : lineIn;
}

void Capturer::GetRecordBalance(int32_t& balance, int32_t& volume) const {
    int32_t l = 50, r = 50;
    if (!SystemMixer::Get().GetVolume(Dest::recording, LineName(InputLine(), true), l, r)) {
        balance = 0; // a missing line reads as the middle, at level 50
        volume = 50;
        return;
    }
    // Positive balance means right is louder. For example, l = 40 and r = 80 give balance 100 −
    // 4000/80 = 50 and volume 80.
    if (l == r) {
        balance = 0;
        volume = l;
    } else if (l < r) {
        balance = 100 - l * 100 / r;
        volume = r;
    } else {
        balance = r * 100 / l - 100;
        volume = l;
    }
}

void Capturer::SetRecordBalance(int32_t balance, int32_t volume) {
    balance = std::clamp(balance, -100, 100);
    volume = std::clamp(volume, 0, 100);
    // Reverses GetRecordBalance: balance 50 at volume 80 gives l = 50·80/100 = 40 and r = 80;
    // balance −50 gives r = 40 and l = 80.
    int32_t l = volume, r = volume;
    if (balance < 0)
        r = volume * (balance + 100) / 100;
    else if (balance > 0)
        l = (100 - balance) * volume / 100;
    SystemMixer::Get().SetVolume(Dest::recording, LineName(InputLine(), true), l, r);
}

void Capturer::MeterOn(SoundInput& input) {
    // Releases any earlier listener first, so only one callback feeds the peaks.
    MeterOff();
    // The mixer connection is opened once and kept for the capturer's life.
    if (!mixer_)
        mixer_ = AudioMixerConnection::Open();
    mixer_->SelectInput(InputLine());
    channels_ = input.Channels() > 0 ? input.Channels() : 2;
    // The callback holds only a weak reference, so blocks arriving after the capturer is gone do
    // nothing.
    std::weak_ptr<Peaks> weak = peaks_;
    const int channels = channels_;
    metering_ = true;
    // On the sound library's thread: keeps the highest peak of each channel.
    listening_ = input.Listen([weak, channels](const int16_t* samples, size_t count) {
        auto peaks = weak.lock();
        if (!peaks)
            return;
        float high[2] = {0, 0};
        for (size_t i = 0; i < count; ++i) {
            // Samples are interleaved, with even indexes on the left and odd on the right; a mono
            // input puts every sample on channel 0. −32768 maps to 1.0.
            int c = channels > 1 ? static_cast<int>(i % 2) : 0;
            high[c] = std::max(high[c], std::abs(samples[i]) / 32768.0f);
        }
        for (int c = 0; c < 2; ++c) {
            // Raises the stored peak only when this block's peak is higher. A failed exchange
            // reloads `old`, and the loop ends once the stored peak is at least `high`.
            float old = peaks->peak[c].load();
            while (high[c] > old && !peaks->peak[c].compare_exchange_weak(old, high[c])) {
            }
        }
    });
}

void Capturer::MeterOff() {
    listening_.reset();
    metering_ = false;
    // Zeroed so that a restarted meter rises from silence instead of falling from an old level.
    smoothed_[0] = smoothed_[1] = 0;
}

double Capturer::Smooth(double value, double previous) {
    // For example, previous 0.5 and value 0 give 0.4, then 0.32, so the meter decays instead of
    // dropping at once.
    return value > previous ? value : (value + 4 * previous) * 0.2;
}

void Capturer::GetLevels(int32_t& left, int32_t& right) {
    if (!metering_) {
        left = right = 50;
        return;
    }
    for (int c = 0; c < 2; ++c) {
        // Taking the peak also clears it, so each read sees only the blocks heard since the last
        // one.
        double value = peaks_->peak[c].exchange(0.0f);
        smoothed_[c] = Smooth(value, smoothed_[c]);
    }
    left = static_cast<int32_t>(smoothed_[0] * 100);
    right = channels_ > 1 ? static_cast<int32_t>(smoothed_[1] * 100) : -1;
    if (right < 0) {
        // A mono meter: the level is split as the balance splits the input.
        int32_t balance = 0, volume = 0;
        GetRecordBalance(balance, volume);
        // With balance −50 and left 60, right becomes 30 and left stays 60. With balance 50, right
        // is 60 and left becomes 30.
        if (balance < 0) {
            right = left * (balance + 100) / 100;
        } else {
            right = left;
            left = (100 - balance) * left / 100;
        }
    }
}

} // namespace orvik
