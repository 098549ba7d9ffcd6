#pragma once

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/codec/VideoDecompressor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class AviStream;

// Decoded pictures of one video stream by frame number: the decompressed
// frame getter the video reader draws from. Not thread-safe.
//
// Streams whose samples are pictures of their own (motion-JPEG, DV,
// HuffYUV, FFV1) and streams without reordering: frame N is the picture of
// sample N; an empty sample (a dropped frame) repeats the picture before it.
//
// Streams with reordering (B-frames: MPEG-1/2, MPEG-4 Part 2 with or without
// packed B-frames, H.264): frame N is the N-th picture the decoder gives out,
// in display order, decoding the stream from its start (as FFmpeg counts
// them); empty samples add no frame, and frames past the last picture hold
// it. A frame is reached by decoding from a key frame whose picture is shown
// at or before it: the display number of a key frame's picture is learnt by
// decoding from the key frame before it (its leading pictures, shown before
// it and coded after it, are counted), or on the way when decoding goes on
// through it. Key frames whose picture is not a picture of its own (a packed
// B-frame's placeholder marked as a key) are passed over.
//
// Going on forward reuses what is decoded already. The picture lives in the
// getter and stays valid until the next GetFrame or Close.
class FrameGetter {
public:
    // The most pixels a picture may have (8192 x 4608: 8K with room).
    static constexpr int64_t kMaxPixels = VideoDecompressor::kMaxPixels;

    FrameGetter() = default;
    ~FrameGetter();
    FrameGetter(const FrameGetter&) = delete;
    FrameGetter& operator=(const FrameGetter&) = delete;

    // Opens for `stream`. `wanted` gives the picture's width, height and bit
    // count (8, 24 or 32; 0 means 24); null asks for the stream's own size in
    // 24 bits. `coarse` lets smaller pictures be made coarsely, for analysis
    // (VideoDecompressor::SetCoarse). False with the reason in Error().
    // `plainChroma` decodes for compressing again in the same chroma layout
    // (VideoDecompressor::SetPlainChroma).
    bool Open(AviStream& stream, const BitmapInfoHeader* wanted = nullptr, bool coarse = false,
              bool plainChroma = false);
    void Close();
    bool IsOpen() const { return decoder_ != nullptr; }

    // The picture of frame `sample` (Start() + the frame number), rows
    // bottom-up as OutputFormat() describes; null on failure.
    const uint8_t* GetFrame(int64_t sample);

    // The header (and, for 8 bits, the grey palette) of the pictures.
    const BitmapInfoHeader& OutputHeader() const { return header_; }
    const std::vector<uint8_t>& OutputFormat() const { return outputFormat_; }
    const std::string& Error() const { return error_; }

private:
    bool DecodeIntra(int64_t rel);
    bool DecodeInter(int64_t rel);
    bool DecodeReordered(int64_t rel, int depth);
    bool ReadSample(int64_t rel);
    bool IsEmpty(int64_t rel) const;
    // The key frame at or before `rel` (0 when there is none).
    int64_t KeyAtOrBefore(int64_t rel) const;
    // Whether the decoder reorders, found by sending the first sample.
    bool FindReordering();
    // Reordering streams: the display number of key frame `key`'s picture,
    // learnt when not known; -1 when the key frame cannot start decoding.
    int64_t KeyDisplay(int64_t key);
    bool LearnKey(int64_t key);
    // Starts decoding at `key`: its picture is numbered `display` (frame
    // numbers follow in output order); key 0 numbers the first picture 0.
    void StartAt(int64_t key, int64_t display);
    // Sends the next sample that is not empty; false at the end of the
    // stream (the end is sent then) or on a read failure (Error()).
    bool Feed(bool& fed);

    AviStream* stream_ = nullptr;
    std::unique_ptr<VideoDecompressor> decoder_;
    BitmapInfoHeader header_;
    std::vector<uint8_t> outputFormat_;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> sample_;
    std::string error_;
    int64_t shown_ = -1;   // frame whose picture GetFrame last gave
    int64_t decoded_ = -1; // frame whose picture `picture_` holds

    // Decoding in progress (inter streams).
    int reorders_ = -1;    // -1 not yet known
    bool running_ = false; // a decoding run is under way
    int64_t nextFeed_ = 0; // next sample to send
    bool ended_ = false;   // the end was sent
    int64_t anchor_ = -1;  // reordering: the sample whose picture sets the numbering
    int64_t anchorDisplay_ = 0;
    int64_t nextOut_ = -1; // reordering: number of the next picture; -1 before the anchor
    int64_t lastOut_ = -1; // the last picture given out: its number, or its sample
                           // without reordering
    bool exact_ = false;   // the numbering counts from the stream's start
    // Reordering: display numbers of key frames' pictures, -1 for key frames
    // that cannot start decoding.
    std::map<int64_t, int64_t> keyDisplay_;
    // Reordering: empty samples, in order.
    std::vector<int64_t> empties_;
};

} // namespace orvik
