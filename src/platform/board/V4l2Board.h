#pragma once

#include "platform/board/CaptureDriver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

class SoundInput;

// One picture format a video device offers: a pixel code at one size.
struct V4l2Offer {
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
};

// The format a recording asks the device for.
struct V4l2Choice {
    bool ok = false;
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    // The device's samples are motion-JPEG already and go into the file as
    // they come; otherwise each picture is compressed by the board's codec.
    bool straight = false;
    std::string error;
};

// Picks what to record from what a device offers, for pictures of
// `width` × `height`: motion-JPEG ("MJPG" or "JPEG") when the device offers
// it, else packed 4:2:2 ("YUYV"), which the board's codec compresses; at the
// offered size nearest the wanted one (the larger of two as near). Nothing
// usable: an error that lists what the device offers.
V4l2Choice ChooseV4l2Format(const std::vector<V4l2Offer>& offers, int width, int height);

// A board setting (0 … 255, 128 the middle) as a value of a device control
// of range `minimum` … `maximum` in steps of `step`.
int32_t MapPictureSetting(int value, int32_t minimum, int32_t maximum, int32_t step);

// Packed 4:2:2 (Y0 U Y1 V, studio range, BT.601) into a bottom-up 24-bit
// blue-green-red picture of the same size. `width` must be even.
void YuyvToBgr(const uint8_t* yuyv, size_t yuyvStride, int width, int height, uint8_t* bgr,
               size_t bgrStride);

// The board on a Video4Linux2 capture device (a UVC camera, a capture
// stick): records motion-JPEG straight from a device that offers it,
// otherwise compresses its pictures by the board's codec, with the sound
// card's sound, into a motion-JPEG AVI. Called on the user-interface thread;
// a recording runs on a thread of its own and reports its end there, after
// the file is closed.
class V4l2Board : public ICaptureDriver {
public:
    // Opens `device` for pictures of the video standard's size; null with a
    // one-line reason in `error` when it does not exist, does not open, is no
    // video capture device or offers no format the board can record.
    // `sound` (may be null) must outlive the board.
    static std::unique_ptr<V4l2Board> Open(const std::string& device, int videoStandard,
                                           SoundInput* sound, std::string& error);
    ~V4l2Board() override;

    bool ShowPreview(const PreviewPlacement& placement) override;
    void StopPreview() override;
    // Refuses a file that exists: a recording never writes over a file.
    bool StartRecording(const std::string& path, int qualityPreset, int videoInput,
                        const PictureSettings& picture, bool withAudio,
                        std::function<void(const RecordingReport&)> onEnd) override;
    // Returns once the file is closed and the end reported (or, when the
    // thread does not stop within 10 s, logged and left running).
    void StopRecording() override;
    bool RecordingCounts(uint32_t& frames, uint32_t& dropped) const override;
    bool EnterGrabMode() override { return true; }
    void LeaveGrabMode() override {}
    bool GrabToClipboard() override { return false; }

    const V4l2Choice& Format() const { return choice_; }
    const std::string& LastError() const { return error_; }

private:
    struct Recording;
    V4l2Board() = default;
    static void Record(std::shared_ptr<Recording> recording);
    void ApplyPicture(const PictureSettings& picture);

    std::string device_;
    int fd_ = -1;
    int rate_ = 25;
    V4l2Choice choice_;
    SoundInput* sound_ = nullptr;
    std::string error_;
    std::shared_ptr<Recording> recording_;
    std::thread thread_;
};

} // namespace orvik
