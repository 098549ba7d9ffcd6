#pragma once

#include "media/MediaFile.h"
#include "platform/codec/StockReader.h"

#include <optional>
#include <string>

namespace orvik {

// One stream of a file the program's own readers do not take, read through
// FFmpeg: a phone's MP4 or MOV, a camera's MTS, MKV, WebM, MPG, DV, and
// sound files (MP3, AAC, FLAC, Ogg, Opus). Video frames come upright with
// square pixels (StockReader), sound as 16-bit PCM at the file's rate.
class StockFile : public MediaFile {
    ORVIK_DECLARE_SERIAL(StockFile)
public:
    StockFile();
    // Opens the stream (see Open).
    StockFile(const std::string& name, int32_t kind, int32_t streamIndex);
    ~StockFile() override;

    RefObject* Clone() const override;

    // The `streamIndex`-th video (kind 0) or sound (kind 1) stream.
    int Open(const std::string& name, int32_t kind, int32_t streamIndex) override;
    void Close() override;
    bool IsStockFile() const override { return true; }
    std::string GetCodecName() override;
    std::string GetContainerName() override;
    int GetRotation() override;
    Rect GetStoredFrameRect() override;
    Rect GetFrameRect() override;
    int64_t GetSampleCount() override;
    double GetRate() override;
    bool GetRateFraction(int64_t& rate, int64_t& scale) override;
    std::string GetFrameError() const override;
    RefPtr<Dib> GetFrame(int64_t index, BitmapInfoHeader* header = nullptr,
                         uint8_t* bits = nullptr) override;
    std::optional<WaveFormat> GetWaveFormat() override;
    int64_t Read(int64_t sample, int64_t count, void* buffer, uint32_t bufferBytes) override;
    uint32_t ReadSource(uint64_t byteOffset, void* buffer, uint32_t bytes) override;

protected:
    int64_t GetSoundFrames() override;

private:
    StockReader reader_;
    std::string frameError_;
};

} // namespace orvik
