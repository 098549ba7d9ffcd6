#pragma once

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/codec/DecodeTarget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// The decompressing side of the video compression manager: what can be
// decoded, and a decoder for one stream's format. Motion-JPEG goes through
// TurboJPEG (MjpegDecompressor), every other kind through libavcodec
// (AvDecompressor).
//
// A decompressor is fed the stream's samples in file order (Send) and hands
// out pictures in display order (Next); codecs with reordering hold pictures
// back until later samples or the end (SendEnd) release them. Each sample may
// carry a tag (its position, say) that comes back with the picture coded in
// it, so a caller can tell which picture is which. Reset forgets everything
// fed so far, for a seek. Not thread-safe.
class VideoDecompressor {
public:
    struct CodecInfo {
        uint32_t fccHandler = 0; // four-character code as files carry it
        std::string name;        // short name ("mjpeg", "h264", ...)
        std::string description; // long name for lists
    };

    virtual ~VideoDecompressor();

    // A decompressor for a stream whose format block (a picture header and
    // what follows it) is `format`; `handler` is the stream's handler code,
    // tried when the header's compression code is not known. Null with the
    // reason in `error` when nothing decodes it.
    static std::unique_ptr<VideoDecompressor> Open(const std::vector<uint8_t>& format,
                                                   uint32_t handler, std::string* error = nullptr);
    // Whether Open would find a decoder for these codes.
    static bool CanDecode(uint32_t compression, uint32_t handler);
    // What can be decoded: the motion-JPEG family first, then libavcodec's
    // video decoders that have a four-character code.
    static std::vector<CodecInfo> List();
    // Motion-JPEG codes TurboJPEG decodes ("MJPG", "AVRn", "dmb1", "jpeg", ...).
    static bool IsMotionJpeg(uint32_t code);

    // The most pixels a picture may have (8192 x 4608: 8K with room): a
    // header may claim any size up to its format's limit, and what is
    // allocated for a picture is bounded by what a frame of a film can be.
    static constexpr int64_t kMaxPixels = int64_t(8192) * 4608;
    // The most pixels a motion-JPEG picture of one byte can hold: every 8 x 8
    // block of the picture takes at least a bit of its scan. A header that
    // claims more than its picture's bytes can hold is not believed.
    static constexpr int64_t kJpegPixelsPerByte = 8 * 64;
    // How many pixels a byte of this codec's largest picture can stand for
    // at most: a stream whose frames are all smaller than its pictures'
    // size over this is not what its header says. The codecs that predict
    // from neighbouring blocks make a flat key frame of some hundreds a byte.
    virtual int64_t MaxPixelsPerByte() const { return 4096; }

    const BitmapInfoHeader& Input() const { return input_; }
    // Every sample is a picture of its own; no reordering, no delay.
    virtual bool IsIntraOnly() const = 0;

    // Feeds one sample; `tag` comes back with the picture coded in it.
    virtual bool Send(const uint8_t* data, size_t size, int64_t tag = -1) = 0;
    virtual bool SendEnd() = 0;
    // Whether a picture is ready to come out; `tag` receives the tag of the
    // sample it was coded in (-1 when the sample had none), `intra` whether
    // it is a picture of its own (a key or I picture).
    virtual bool Ready(int64_t* tag = nullptr, bool* intra = nullptr) const = 0;
    // 1: a picture was written to `out`; 0: none is ready (send more, or
    // the end was reached); -1: a decoding error.
    virtual int Next(const DecodeTarget& out) = 0;
    // Drops the next ready picture without converting it.
    virtual void Skip() = 0;
    // Whether the codec holds pictures back to put them in display order
    // (B-frames): known once the first sample has been sent.
    virtual bool Reorders() const { return false; }
    virtual void Reset() = 0;
    // Pictures asked for smaller than the stream's may be made coarsely:
    // from each 8 x 8 block's mean alone (motion-JPEG: TurboJPEG's 1/8
    // reduction, which skips every transform), then scaled so that the block
    // means survive. Far cheaper, and right for analysis (a scene signature
    // is made of block means), too soft to show. Off unless asked for.
    void SetCoarse(bool coarse) { coarse_ = coarse; }
    bool IsCoarse() const { return coarse_; }
    // Chroma shared by two pixels given to both as it is (motion-JPEG),
    // rather than interpolated between neighbours: for pictures compressed
    // again with the same chroma layout, so that the layout's averaging
    // gives the stored chroma back instead of a softened one. Off unless
    // asked for.
    void SetPlainChroma(bool plain) { plainChroma_ = plain; }
    // Decodes one sample of an intra-only stream straight into `out`.
    virtual bool DecodeInto(const uint8_t* data, size_t size, const DecodeTarget& out);
    // Why the last call failed.
    const std::string& Error() const { return error_; }

protected:
    BitmapInfoHeader input_;
    std::vector<uint8_t> format_;
    std::string error_;
    bool coarse_ = false;
    bool plainChroma_ = false;
};

} // namespace orvik
