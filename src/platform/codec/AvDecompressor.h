#pragma once

#include "platform/codec/PictureScaler.h"
#include "platform/codec/VideoDecompressor.h"

#include <deque>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace orvik {

// A video decompressor on libavcodec: every kind without a faster path of
// its own (DV, MPEG-1/2/4, H.264, HuffYUV, FFV1, raw pictures, ...), with
// the codec set-up bytes that follow the stream format's 40-byte header.
// Pictures come out in display order; those a codec hands out together wait
// in a queue.
class AvDecompressor : public VideoDecompressor {
public:
    // `codecId` is an AVCodecID.
    static std::unique_ptr<AvDecompressor> Create(int codecId, const BitmapInfoHeader& header,
                                                  const std::vector<uint8_t>& format,
                                                  std::string* error);
    ~AvDecompressor() override;

    bool IsIntraOnly() const override { return intraOnly_; }
    bool Send(const uint8_t* data, size_t size, int64_t tag = -1) override;
    bool SendEnd() override;
    bool Ready(int64_t* tag = nullptr, bool* intra = nullptr) const override;
    int Next(const DecodeTarget& out) override;
    void Skip() override;
    bool Reorders() const override;
    void Reset() override;
    // The most pixels a picture the codec's own headers describe may have
    // (kMaxPixels unless lowered): a larger one is refused before anything
    // is allocated for it.
    void SetMaxPixels(int64_t pixels);

private:
    AvDecompressor() = default;
    bool Receive();

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::deque<AVFrame*> ready_;
    PictureScaler scaler_;
    bool intraOnly_ = false;
    bool ended_ = false;
    std::vector<uint8_t> palette_; // for palette pictures: 256 ARGB words
};

} // namespace orvik
