#pragma once

#include "base/RefObject.h"

#include <cstdint>
#include <string>

namespace orvik {

// A video compressor the file output offers by name. The kind says how the
// movie is written: 0 into an AVI file through an installed compressor,
// 1 and 2 as an MPEG-1 system stream (2: every picture a key picture, so the
// file cuts at any frame), 3 as an MP4 file for sharing.
class Compressor : public RefObject {
    ORVIK_DECLARE_SERIAL(Compressor)
public:
    enum Kind : int32_t { kAvi = 0, kMpegSystem = 1, kMpegEdit = 2, kMp4 = 3 };

    Compressor() = default;
    Compressor(std::string name, int32_t configurable)
        : name_(std::move(name)), configurable_(configurable) {}

    RefObject* Clone() const override { return new Compressor(*this); }
    void Serialize(Archive& ar) override;

    virtual std::string GetName() const { return name_; }
    virtual int32_t IsConfigurable() const { return configurable_; }
    virtual void Configure(void* /*window*/) {}
    virtual int32_t CanCompress(int32_t /*width*/, int32_t /*height*/) const { return 0; }
    virtual void Hook(int32_t /*a*/, int32_t /*b*/) {}
    virtual void StoreFirst(int32_t* first, int32_t /*second*/, int32_t value) const {
        if (first)
            *first = value;
    }
    virtual void StoreSecond(int32_t* /*first*/, int32_t* second, int32_t value) const {
        if (second)
            *second = value;
    }
    virtual int32_t GetKind() const { return kAvi; }

    // The file name extension of the files this kind writes (".avi").
    const char* Extension() const;

protected:
    std::string name_;
    int32_t configurable_ = 0;
};

// An installed compressor of the video compression manager, by its type and
// handler codes.
class VfwCompressor : public Compressor {
    ORVIK_DECLARE_SERIAL(VfwCompressor)
public:
    VfwCompressor() = default;
    VfwCompressor(std::string name, int32_t configurable, uint32_t type, uint32_t handler)
        : Compressor(std::move(name), configurable), fccType(type), fccHandler(handler) {}

    RefObject* Clone() const override { return new VfwCompressor(*this); }
    // Opens the compressor and asks it whether it takes 24-bit pictures of
    // this size.
    int32_t CanCompress(int32_t width, int32_t height) const override;

    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
};

class MpegSystemCompressor : public Compressor {
    ORVIK_DECLARE_SERIAL(MpegSystemCompressor)
public:
    static constexpr const char* kName = "MPEG-1 (interleave)";
    MpegSystemCompressor() : Compressor(kName, 0) {}
    RefObject* Clone() const override { return new MpegSystemCompressor(*this); }
    int32_t CanCompress(int32_t, int32_t) const override { return 1; }
    int32_t GetKind() const override { return kMpegSystem; }
};

class MpegEditCompressor : public Compressor {
    ORVIK_DECLARE_SERIAL(MpegEditCompressor)
public:
    static constexpr const char* kName = "MPEG-1 (editable)";
    MpegEditCompressor() : Compressor(kName, 0) {}
    RefObject* Clone() const override { return new MpegEditCompressor(*this); }
    int32_t CanCompress(int32_t, int32_t) const override { return 1; }
    int32_t GetKind() const override { return kMpegEdit; }
};

// H.264 pictures with AAC sound in an MP4 file, for sharing.
class Mp4Compressor : public Compressor {
    ORVIK_DECLARE_SERIAL(Mp4Compressor)
public:
    static constexpr const char* kName = "H.264 / AAC (MP4)";
    Mp4Compressor() : Compressor(kName, 0) {}
    RefObject* Clone() const override { return new Mp4Compressor(*this); }
    int32_t CanCompress(int32_t, int32_t) const override { return 1; }
    int32_t GetKind() const override { return kMp4; }
};

} // namespace orvik
