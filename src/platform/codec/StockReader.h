#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace orvik {

// How a video stream's pictures are shown: the upright size with square
// pixels, and the clockwise turn (0, 90, 180, 270) that makes them upright.
struct StockPictureShape {
    int width = 0;
    int height = 0;
    int rotation = 0;
};
StockPictureShape ShapeOf(AVFormatContext* format, AVStream* stream);

// Turns an 8-bit plane of `width` x `height` (rows `stride` apart) clockwise
// by `rotation` into `out` (rows `outStride` apart; the turned size).
void TurnPlane(const uint8_t* in, int width, int height, int64_t stride, int rotation, uint8_t* out,
               int64_t outStride, int pixelBytes);

// One stream of any file FFmpeg reads (MP4, MOV, MKV, WebM, MTS, MPG, DV,
// MP3, AAC, FLAC, Ogg, ...): what the program's own AVI and WAVE readers do
// not take. Not thread-safe: its owner serialises the calls.
//
// Pictures are given upright and with square pixels: a phone's rotation
// (90, 180, 270) is applied and non-square pixels (DV, HDV, anamorphic
// DVD) are widened or narrowed to their display shape, so a caller that
// keeps a picture's width to height shows it as a player would. Frame
// numbers count the stream's nominal rate from its first picture, and a
// frame is the picture shown at its time (variable-rate video included).
//
// Sound comes out as interleaved 16-bit samples at the file's rate, one or
// two channels (more are mixed down to two), counted from the stream's
// first sample.
class StockReader {
public:
    enum class Kind { video, sound };

    // The picture a caller wants: `width` x `height` pixels of `bitCount`
    // (24 or 32, blue first) bits, rows `stride` bytes apart, bottom row
    // first (as the program's bitmaps lie).
    struct Target {
        uint8_t* bits = nullptr;
        int width = 0;
        int height = 0;
        int bitCount = 24;
        int64_t stride = 0;
    };

    StockReader();
    ~StockReader();
    StockReader(const StockReader&) = delete;
    StockReader& operator=(const StockReader&) = delete;

    // Opens stream number `index` among the file's streams of `kind` (0:
    // the first). False with a clause for "cannot read FILE: …" in `why`
    // ("no video stream", "the codec hevc is not supported by this FFmpeg").
    bool Open(const std::string& path, Kind kind, int index, std::string* why);
    void Close();
    bool IsOpen() const;

    // What FFmpeg calls the container and the codec ("mov,mp4,m4a,3gp",
    // "h264").
    std::string ContainerName() const;
    std::string CodecName() const;
    // Seconds the stream lasts (0 when unknown).
    double Duration() const;

    // Video: the upright display size, the stored size, the nominal rate as
    // a fraction, the turn applied (0, 90, 180, 270, clockwise) and the
    // number of frames at that rate.
    int Width() const;
    int Height() const;
    int StoredWidth() const;
    int StoredHeight() const;
    bool Rate(int64_t& num, int64_t& den) const;
    int Rotation() const;
    bool Interlaced() const;
    int64_t FrameCount() const;
    // Draws frame `index` into `target`, fitted whole to its size. False
    // with the reason in `why`.
    bool Picture(int64_t index, const Target& target, std::string* why);

    // Sound: samples per second, channels given (1 or 2), sample frames.
    int SampleRate() const;
    int Channels() const;
    int64_t SoundFrames() const;
    // Up to `count` sample frames from frame `first` into `out`; returns the
    // frames written (fewer at the end of the stream, 0 on failure).
    int64_t Sound(int64_t first, int64_t count, int16_t* out, std::string* why);

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace orvik
