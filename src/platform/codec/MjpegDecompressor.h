#pragma once

#include "platform/codec/AvDecompressor.h"
#include "platform/codec/PictureScaler.h"
#include "platform/codec/VideoDecompressor.h"

#include <memory>
#include <vector>

namespace orvik {

// Motion-JPEG through TurboJPEG: the hot path of capture and preview. A
// picture of the asked size is decoded straight into the caller's rows,
// bottom-up; a size TurboJPEG can scale to is decoded scaled; any other size
// is decoded at the largest reduction TurboJPEG offers that is still at least
// as large (whole when there is none) and scaled by libswscale. Coarse
// pictures (SetCoarse) smaller than the stream's are made from the blocks'
// means alone and scaled by area.
//
// Interlaced capture samples hold two JPEG pictures, one per field, each half
// the frame's height: they are decoded into alternate rows, the first field
// on top unless the "AVI1" marker's polarity says it is the bottom one. A
// sample TurboJPEG cannot read (lossless or 12-bit JPEG, for example) is
// handed to libavcodec's decoder.
class MjpegDecompressor : public VideoDecompressor {
public:
    static std::unique_ptr<MjpegDecompressor>
    Create(const BitmapInfoHeader& header, const std::vector<uint8_t>& format, std::string* error);
    ~MjpegDecompressor() override;

    bool IsIntraOnly() const override { return true; }
    int64_t MaxPixelsPerByte() const override { return kJpegPixelsPerByte; }
    bool Send(const uint8_t* data, size_t size, int64_t tag = -1) override;
    bool SendEnd() override { return true; }
    bool Ready(int64_t* tag = nullptr, bool* intra = nullptr) const override;
    int Next(const DecodeTarget& out) override;
    void Skip() override { hasPending_ = false; }
    void Reset() override { pending_.clear(), hasPending_ = false; }
    bool DecodeInto(const uint8_t* data, size_t size, const DecodeTarget& out) override;

    // Where a second JPEG picture starts in a sample (after the first one's
    // end-of-image marker); 0 when there is none.
    static size_t FindSecondPicture(const uint8_t* data, size_t size);
    // The field polarity byte of the "AVI1" application marker, 0 without one.
    static int Polarity(const uint8_t* data, size_t size);

private:
    MjpegDecompressor() = default;
    // Decodes one JPEG picture; `pitch` may be twice a row for a field.
    bool Decode(const uint8_t* data, size_t size, uint8_t* dst, int width, int pitch, int height,
                int pixelFormat, int flags);
    // Decodes one JPEG picture of `width` x `height` from its blocks' means
    // and scales it to `out` (SetCoarse).
    bool DecodeCoarse(const uint8_t* data, size_t size, int width, int height,
                      const DecodeTarget& out);
    bool DecodeFields(const uint8_t* data, size_t size, int width, int fieldHeight,
                      const DecodeTarget& out);
    bool Fallback(const uint8_t* data, size_t size, const DecodeTarget& out);

    // Scales a picture of 1 or 3 bytes a pixel (rows top-down) to a target
    // so that block means survive: reduced by area (every output pixel the
    // mean of the source it covers), enlarged by repeating pixels. Keeps its
    // weights between pictures of one shape.
    class AreaScaler {
    public:
        void Scale(const uint8_t* src, int width, int height, size_t stride, int channels,
                   const DecodeTarget& out);

    private:
        static constexpr uint32_t kOne = 1024; // a whole share, both ways
        struct Tap {
            int source;
            int weight; // in kOne-ths
        };
        static void Taps(int src, int dst, std::vector<Tap>& taps, std::vector<int>& first);

        int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
        std::vector<Tap> xTaps_, yTaps_;
        std::vector<int> xFirst_, yFirst_;
        std::vector<uint32_t> across_, sums_;
        std::vector<int> columns_; // enlarging: the source byte of each output pixel
    };

    void* handle_ = nullptr; // tjhandle
    AreaScaler area_;
    PictureScaler scaler_;
    std::vector<uint8_t> temp_;
    std::vector<uint8_t> pending_;
    bool hasPending_ = false;
    int64_t pendingTag_ = -1;
    std::unique_ptr<AvDecompressor> fallback_;
};

} // namespace orvik
