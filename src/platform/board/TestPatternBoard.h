#pragma once

#include "platform/board/BoardScript.h"
#include "platform/board/CaptureDriver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

class SoundInput;

// The board of a machine without one: a generator of test pictures at the
// video standard's size and rate, recorded as the board records, into a
// motion-JPEG AVI with the sound card's sound. Each picture carries its
// number in a band of sixteen black and white blocks along its top (the most
// significant bit first), which survives compression and can be read back;
// below it colour bars and a moving box take the picture settings (and the
// script's cuts and fades) as a board's input stage would.
//
// Called on the user-interface thread. A recording runs on a thread of its
// own that paces the pictures by the clock, drops what it cannot make in
// time (and what the script drops), and writes the sound heard for each
// picture with it, so picture and sound stay the same length. The end of a
// recording is reported on that thread, after the file is closed.
class TestPatternBoard : public ICaptureDriver {
public:
    struct Standard {
        int width = 0;
        int height = 0;
        int rate = 0; // pictures per second
    };
    // Video standard 0 (NTSC): 608 × 456 at 30; 1 and 2 (PAL): 720 × 540 at 25.
    static Standard ForVideoStandard(int standard);

    static constexpr int kSoundRate = 22050;
    static constexpr int kSoundChannels = 2;
    static constexpr int kBandBits = 16;

    // `sound` (may be null: no sound) must outlive the board.
    TestPatternBoard(int videoStandard, BoardScript script, SoundInput* sound);
    ~TestPatternBoard() override;

    bool ShowPreview(const PreviewPlacement& placement) override;
    void StopPreview() override;
    // Refuses a file that exists: a recording never writes over a file.
    bool StartRecording(const std::string& path, int qualityPreset, int videoInput,
                        const PictureSettings& picture, bool withAudio,
                        std::function<void(const RecordingReport&)> onEnd) override;
    // Returns once the recording's file is closed and its end reported (or,
    // when its thread does not stop within 10 s, logged and left running).
    void StopRecording() override;
    bool RecordingCounts(uint32_t& frames, uint32_t& dropped) const override;
    bool EnterGrabMode() override;
    void LeaveGrabMode() override;
    // There is no clipboard below the application: GrabFrame gives the
    // picture instead.
    bool GrabToClipboard() override { return false; }

    // The picture shown now: rows bottom-up, blue-green-red.
    bool GrabFrame(std::vector<uint8_t>& bits, int& width, int& height) override;
    const std::string& LastError() const { return error_; }
    bool IsRecording() const;
    const Standard& GetStandard() const { return standard_; }

    // Draws picture `number` into a bottom-up 24-bit picture.
    static void DrawFrame(uint8_t* bits, size_t stride, int width, int height, int64_t number,
                          const PictureSettings& look, double level);
    // Reads the number back from a bottom-up 24-bit picture, or −1 when the
    // band is not there.
    static int64_t ReadFrameNumber(const uint8_t* bits, size_t stride, int width, int height);

private:
    struct Recording;
    static void Record(std::shared_ptr<Recording> recording);

    Standard standard_;
    BoardScript script_;
    SoundInput* sound_ = nullptr;
    bool previewing_ = false;
    bool grabbing_ = false;
    std::string error_;
    std::shared_ptr<Recording> recording_;
    std::thread thread_;
};

} // namespace orvik
