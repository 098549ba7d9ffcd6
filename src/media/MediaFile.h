#pragma once

#include "base/RefObject.h"
#include "base/RefPtr.h"
#include "base/Timecode.h"
#include "imaging/BitmapInfoHeader.h"
#include "imaging/Dib.h"
#include "platform/avi/WaveFormat.h"
#include "platform/gdi/Rect.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvik {

class Archive;
class MediaFile;
RefPtr<MediaFile> OpenMediaFile(const std::string& name, int32_t kind, int32_t streamIndex);

// The reader of every audio and video file the program reads. A plain
// MediaFile is the reader of a file that could not be opened: every query
// answers 0 or null. VfwFile reads one stream of an AVI file, WaveFile a RIFF
// WAVE file. Readers are obtained through the shared opener (MediaFiles.h).
//
// Every reader gives the same sound path: the file's sound in any PCM form a
// caller asks for (ReadConverted), through the audio compression manager or,
// for the common shapes, a built-in linear-interpolation resampler.
//
// Threads: a reader is shared by the user-interface thread, the waveform
// thread and the engine's streaming threads, and keeps state between calls
// (open stream, frame getter, conversion buffer). Every public operation
// holds the reader's own lock for its whole run, so calls from different
// threads follow each other. Nothing handed out points into the reader's
// state: frames are pictures of their own (GetFrame), formats are copies.
class MediaFile : public RefObject {
    ORVIK_DECLARE_SERIAL(MediaFile)
    // Hands the reason of the reader that failed to the reader it returns.
    friend RefPtr<MediaFile> OpenMediaFile(const std::string& name, int32_t kind,
                                           int32_t streamIndex);

public:
    enum Kind : int32_t { kindVideo = 0, kindAudio = 1 };

    // Most frames examined by one GetPeak call.
    static constexpr int64_t kPeakFrames = 50;

    MediaFile();
    // A reader that is not open, holding the three values.
    MediaFile(const std::string& name, int32_t kind, int32_t streamIndex);
    ~MediaFile() override;

    // Readers are never stored: nothing is written or read.
    void Serialize(Archive& ar) override;
    // A new reader on the same file, kind and stream.
    RefObject* Clone() const override;

    // Stores the three values and forgets why an earlier Open failed; the
    // base opens nothing and returns 0.
    virtual int Open(const std::string& name, int32_t kind, int32_t streamIndex);
    // Why the last Open failed, as a clause that reads after "cannot read
    // FILE: " ("the WAVE file has more than one data chunk"); empty when it
    // opened or nothing was tried. The reader also wrote it to the log.
    std::string GetOpenError() const;
    // Why the last frame asked of GetFrame could not be given (empty when
    // the reader has no reason to add to its log line).
    virtual std::string GetFrameError() const { return {}; }
    // Whether the last Open found the file to be of the reader's own kind
    // (a RIFF WAVE file for WaveFile, an AVI file for VfwFile), so that its
    // reason is the one to give.
    bool OpenKnewTheFile() const;
    // 1 when open; a closed reader tries to open itself again.
    virtual int IsValid();
    virtual void Close();
    virtual std::string GetFileName() const;
    virtual int32_t GetKind() const;
    virtual int32_t GetStreamIndex() const;
    virtual int IsOpen() const;
    // The stream's handler code ("MJPG"), 0 when there is none.
    virtual uint32_t GetCompression();
    // Whether the file is read through FFmpeg (StockFile), not by the
    // program's own AVI and WAVE readers.
    virtual bool IsStockFile() const { return false; }
    // FFmpeg's names of the stream's codec and of the file's container
    // ("h264", "mov,mp4,m4a,3gp"); empty for the own readers.
    virtual std::string GetCodecName() { return {}; }
    virtual std::string GetContainerName() { return {}; }
    // The clockwise turn a player gives the pictures (0, 90, 180, 270); the
    // frames handed out are already turned.
    virtual int GetRotation() { return 0; }
    // The pictures' size as shown: upright, with square pixels. The size as
    // stored (GetStoredFrameRect) differs for a turned or non-square picture.
    virtual Rect GetFrameRect();
    virtual Rect GetStoredFrameRect() { return GetFrameRect(); }
    // Samples of the stream: video frames, sound blocks of an AVI stream,
    // sound frames of a WAVE file.
    virtual int64_t GetSampleCount();
    // Samples per second.
    virtual double GetRate();
    // Samples per second as the exact fraction the file keeps (rate / scale,
    // 30000 / 1001 for NTSC material); false where it keeps none.
    virtual bool GetRateFraction(int64_t& rate, int64_t& scale);
    virtual int64_t GetFirstSample();
    // Bytes per second of the video.
    virtual int64_t GetDataRate();
    // The decoded frame `index` (counted from the first sample). `header`
    // optionally gives the size and depth wanted; with both `header` and
    // `bits` the picture is written into the caller's memory and the image
    // returned points at it. Otherwise the image owns its pixels: it stays
    // valid however the reader is used afterwards. Null on failure.
    virtual RefPtr<Dib> GetFrame(int64_t index, BitmapInfoHeader* header = nullptr,
                                 uint8_t* bits = nullptr);
    // The frame at movie time `time`.
    virtual RefPtr<Dib> GetFrameAt(Time time, BitmapInfoHeader* header = nullptr,
                                   uint8_t* bits = nullptr);
    // GetFrame; `index` is left unchanged.
    virtual RefPtr<Dib> GetNearestFrame(int64_t& index, BitmapInfoHeader* header = nullptr,
                                        uint8_t* bits = nullptr);
    // The frame as stored in the file (a compressed picture), with its format.
    virtual RefPtr<Dib> GetRawFrame(int64_t index);
    // The stream format in effect at frame `index`; empty when there is none.
    virtual std::vector<uint8_t> GetFormat(int64_t index);
    virtual void SetOutputMode(int32_t mode);
    virtual int32_t GetOutputMode() const;
    virtual void SetPlayHint(int32_t hint);
    virtual int32_t GetPlayHint() const;
    // Frames asked for smaller than the stream's may be decoded coarsely,
    // from each 8 x 8 block's mean, and scaled so that the block means
    // survive: far cheaper, and what analysis needs (scene signatures are
    // block means), too soft to show. Off unless asked for; a reader of its
    // own should ask, not a shared one.
    void SetCoarseFrames(bool coarse);
    bool GetCoarseFrames() const;
    // Frames decoded to be compressed again in the file's own chroma layout
    // keep its chroma as stored (no interpolation), so that the compressing
    // gives it back unsoftened. Off unless asked for.
    void SetPlainChroma(bool plain);
    // The file's sound format, or nothing.
    virtual std::optional<WaveFormat> GetWaveFormat();
    virtual int HasPcmFormat();
    // The largest and smallest sample values of frames `from` … `to` (at most
    // kPeakFrames of them), as 16-bit values; both 0 when nothing was read.
    virtual void GetPeak(int64_t from, int64_t to, int32_t& min, int32_t& max);
    // Reads `count` samples at `sample` as stored; returns the samples read.
    virtual int64_t Read(int64_t sample, int64_t count, void* buffer, uint32_t bufferBytes);
    // Reads `bytes` bytes of stored sound at `byteOffset`; returns the bytes.
    virtual uint32_t ReadSource(uint64_t byteOffset, void* buffer, uint32_t bytes);
    // The PCM form of the file's sound: the format itself when it is PCM,
    // else what the compression manager decodes it to. Nothing when there is
    // no sound or it cannot be decoded.
    virtual std::optional<WaveFormat> GetPcmWaveFormatEx();
    virtual void FreePcmFormat();
    // Bytes of one sound frame (block align for PCM), 0 without sound.
    virtual uint32_t GetBytesPerFrame();

    // Sound at media time `mediaTime` (100 ns units) in `targetFormat`;
    // returns the target frames delivered.
    uint32_t ReadAudioAt(const WaveFormat& targetFormat, uint32_t bytes, void* buffer,
                         MediaTime mediaTime, bool allowDirect);
    // `count` frames at `fromFrame` in the file's PCM form; returns the
    // frames delivered (at most `count`).
    uint32_t ReadPcm(int64_t fromFrame, uint32_t count, void* buffer, uint32_t bufferBytes,
                     bool allowDirect);
    // `bytes` bytes of sound from frame `frameIndex` of the file in
    // `targetFormat`; returns the target frames delivered, 0 on failure.
    // `pass` is 0 for callers (1 is the second step of a two-step
    // conversion).
    uint32_t ReadConverted(const WaveFormat& targetFormat, uint32_t bytes, void* buffer,
                           int64_t frameIndex, bool allowDirect, int pass = 0);

    // 1 when `result` is the compression manager's success; otherwise logs
    // "ConvertSamples: %s failed, %d\n" and returns 0.
    static int ConvertSamples(int result, const char* operationName);

protected:
    // Bytes of one frame of `f` as the data lies in the file: block align
    // for PCM and float, bits x channels / 8 for the others.
    static uint32_t FrameBytesOf(const WaveFormat& f);
    // Frames of sound the file holds (compressed blocks may be padded past
    // them); 0 when unknown. Conversions deliver nothing past this end.
    virtual int64_t GetSoundFrames();

    // The lock every public operation holds (recursive: operations call
    // each other).
    mutable std::recursive_mutex lock_;

    std::string fileName_;
    int32_t kind_ = kindVideo;
    int32_t streamIndex_ = 0;
    bool isOpen_ = false;
    bool coarseFrames_ = false;
    bool plainChroma_ = false;
    // Set by a reader whose Open fails (see GetOpenError).
    std::string openError_;
    bool openKnewFile_ = false;

private:
    // The built-in resampler: 8/16-bit mono/stereo PCM to 16-bit stereo PCM.
    static bool DirectAccepts(const WaveFormat& source, const WaveFormat& target);
    uint32_t DirectResample(const WaveFormat& source, const WaveFormat& target, uint32_t bytes,
                            uint8_t* buffer, int64_t frameIndex);
    // Source bytes for a conversion: from the file or, on the second step,
    // from the start of `buffer_`.
    uint32_t ReadSourceBytes(uint64_t byteOffset, uint8_t* out, uint32_t bytes);

    std::optional<WaveFormat> pcmFormat_;
    int32_t outputMode_ = 2;
    int32_t playHint_ = 2;
    // Two-step conversion: the first step's PCM and its format.
    bool readFromBuffer_ = false;
    std::vector<uint8_t> buffer_;
    uint32_t bufferLength_ = 0;
    WaveFormat intermediateFormat_;
    std::vector<uint8_t> scratch_;
};

} // namespace orvik
