/*
 * Writes a PCM WAVE file. Open accepts only plain PCM whose block alignment and byte rate agree
 * with its channels, bits and rate. It then starts a RIFF WAVE list, writes a 16-byte fmt chunk
 * and leaves a data chunk open. Write appends sample bytes and counts them. Close ends the data
 * chunk and the RIFF list, and the destructor does this for a file left open. Calls go Open, any
 * number of Write, then Close.
 */
#include "platform/avi/WaveWriter.h"

#include "platform/avi/FourCC.h"
#include "platform/avi/RiffIds.h"

namespace orvik {

using namespace riff;

WaveWriter::~WaveWriter() {
    if (file_.IsOpen())
        Close();
}

bool WaveWriter::Open(const std::string& path, const WaveFormat& format) {
    // Reopening closes the previous file first, so each Open starts with a fresh error and a byte
    // count of zero.
    if (file_.IsOpen())
        Close();
    error_.clear();
    dataBytes_ = 0;
    std::string why;
    bool bitsOk = format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
                  format.bitsPerSample == 24 || format.bitsPerSample == 32;
    // Example: 2 channels of 16 bits need blockAlign 4, and at 44100 samples a second they need
    // avgBytesPerSec 176400. Any other value is refused before a file is made.
    if (format.tag != WaveFormat::kPcm || !format.Validate(&why) || !bitsOk ||
        format.blockAlign != format.channels * (format.bitsPerSample / 8) ||
        format.avgBytesPerSec != format.samplesPerSec * format.blockAlign) {
        error_ = "WaveWriter: '" + path + "': not a plain PCM format" +
                 (why.empty() ? std::string() : " (" + why + ")");
        return false;
    }
    format_ = format;
    // Extra bytes are dropped because only the first 16 bytes of the record are written.
    format_.extra.clear();
    if (!file_.Open(path))
        return false;
    riffAt_ = file_.BeginList(kRiff, kWave);
    // The 16-byte record of plain PCM, without the extra-bytes count.
    std::vector<uint8_t> record = format_.Bytes();
    file_.WriteChunk(kFmt, record.data(), 16);
    dataAt_ = file_.BeginChunk(kData);
    return !file_.Failed();
}

bool WaveWriter::Write(const void* data, size_t bytes) {
    if (!file_.IsOpen() || file_.Failed())
        return false;
    // The check is written as a subtraction so that dataBytes_ + bytes cannot overflow.
    if (bytes > kMaxDataBytes - dataBytes_) {
        file_.Fail("'" + file_.Path() + "' would pass the 4 GiB a sound file can describe");
        return false;
    }
    file_.Write(data, bytes);
    dataBytes_ += bytes;
    return !file_.Failed();
}

bool WaveWriter::Close() {
    // On a closed writer this reports only whether the last Open and Write succeeded.
    if (!file_.IsOpen())
        return error_.empty() && !file_.Failed();
    // The data chunk lies inside the RIFF list, so it must be ended first.
    file_.EndChunk(dataAt_);
    file_.EndChunk(riffAt_);
    return file_.Close();
}

int64_t WaveWriter::Frames() const {
    // Counts whole frames and gives 0 before any format is set.
    return format_.blockAlign ? static_cast<int64_t>(dataBytes_ / format_.blockAlign) : 0;
}

} // namespace orvik
