#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/FileSink.h"
#include "platform/mf/MediaSeeking.h"

#include <memory>
#include <mutex>
#include <string>

namespace orvik::mf {

// Writes a compressed movie file through libavcodec and libavformat: an
// MPEG-1 system stream (MPEG-1 video with MP2 sound) or an MP4 file (H.264
// with AAC, its index at the front so that it plays while it downloads).
// Two inputs take the uncompressed pictures (24- or 32-bit RGB, bottom-up)
// and the PCM sound; either may stay unconnected.
//
// The file is opened when the filter leaves the stopped state, at the name
// given through FileSink, and finished (encoders drained, trailer written,
// closed) when every connected input has ended; the completion then goes to
// the graph once running, or an error abort when the file could not be
// written. Each input encodes on its own upstream streaming thread under its
// stream's lock; packets go into the file under the file lock.
class AvMux : public BaseFilter, public FileSink, public MediaSeeking {
public:
    enum class Container { kMpegSystem, kMp4 };
    struct Settings {
        Container container = Container::kMpegSystem;
        bool intraOnly = false; // every picture a key picture (cuts at any frame)
        int quality = 50;       // 0 … 100, when no data rate is given
        uint32_t videoBytesPerSecond = 0;
        uint32_t rate = 25, scale = 1; // pictures per second = rate / scale
    };

    explicit AvMux(const Settings& settings);
    ~AvMux() override;

    int PinCount() const override { return 2; }
    Pin* GetPin(int index) override;
    InputPin& VideoInput();
    InputPin& AudioInput();
    void* QueryInterface(const InterfaceId& id) override;

    Result Pause() override;
    Result Run(RefTime start) override;
    Result Stop() override;

    Result CheckMediaType(Pin& pin, const MediaType& type) override;
    Flow Receive(InputPin& pin, MediaSample& sample) override;
    Result EndOfStream(InputPin& pin) override;
    Result BeginFlush(InputPin& pin) override;
    Result EndFlush(InputPin& pin) override;
    void* PinQueryInterface(Pin& pin, const InterfaceId& id) override;

    // FileSink
    Result SetFileName(const std::string& path, const MediaType* type) override;
    Result GetCurFile(std::string* path) override;

    // MediaSeeking: the position is the time written so far; seeking goes
    // upstream.
    Result GetCapabilities(uint32_t* capabilities) override;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override;
    Result GetCurrentPosition(RefTime* current) override;
    Result GetStopPosition(RefTime* stop) override;
    Result GetDuration(RefTime* duration) override;
    Result SetRate(double rate) override;
    Result GetRate(double* rate) override;

    // Bytes in the file so far.
    int64_t BytesWritten() const;
    // Whether the last file was finished without a failure; the reason if not.
    bool LastCloseOk() const;
    std::string LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orvik::mf
