/*
 * Holds the settings of one movie to be made (file path, video compressor, frame size, rate,
 * quality, data rate and audio format) and moves them between the application settings, registry
 * groups, an archive and the choices shown as text. Most methods take an optional settings object
 * and fall back to the current one; with neither, frame sizes come from the timecode's frame rate
 * and resource texts are empty. DeriveFrom builds a format from clip facts by resetting to
 * defaults, applying the slider preset, then overriding size, rate, data rate and audio from the
 * clips. The video compressor list is shared process-wide through the services object, not kept
 * per format.
 */
#include "model/MovieFormat.h"

#include "base/FieldVisitor.h"
#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "model/IVideoCompressorList.h"
#include "platform/archive/Archive.h"
#include "platform/codec/PixelAspect.h"
#include "platform/registry/Registry.h"
#include "platform/sys/DiskSpeed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(MovieFormat, PersistentObject, kVersionableSchema | 1)

namespace {

using Key = SettingsBase::Key;

// The const and non-const overloads let read-only and writing callers both fall back to
// SettingsBase::Current() when passed null; the result can still be null.
const SettingsBase* Resolve(const SettingsBase* settings) {
    return settings ? settings : SettingsBase::Current();
}

SettingsBase* Resolve(SettingsBase* settings) {
    return settings ? settings : SettingsBase::Current();
}

// The capture frame size and the full-size output frame size: from the
// settings, or the defaults of the time base's standard without them.
struct FrameSizes {
    int32_t captureWidth, captureHeight, fullWidth, fullHeight;
};

// Without settings the sizes follow the timecode rate: 25 frames a second gives 720x576 capture
// and 720x540 full output, and any other rate gives 720x480 and 608x456.
FrameSizes SizesOf(const SettingsBase* settings) {
    if (settings)
        return {settings->GetCaptureWidth(), settings->GetCaptureHeight(),
                settings->GetFullOutputWidth(), settings->GetFullOutputHeight()};
    bool pal = Timecode::GetFramesPerSecond() == 25;
    return {720, pal ? 576 : 480, pal ? 720 : 608, pal ? 540 : 456};
}

// Resource texts need a settings object; without one every text is empty, which IsText treats as
// matching nothing.
std::string Text(uint32_t id, const SettingsBase* settings) {
    return settings ? settings->GetResourceText(id) : std::string();
}

// Whether `text` is the resource text `id`; an empty (missing) text matches
// nothing.
bool IsText(const std::string& text, uint32_t id, const SettingsBase* settings) {
    std::string t = Text(id, settings);
    return !t.empty() && t == text;
}

// The keys of one group, in field order.
struct GroupKey {
    // The settings key and the member it fills.
    Key key;
    int32_t MovieFormat::*field;
};

// One table drives LoadFromSettings, SaveToSettings, LoadGroup and SaveGroup, so the numeric
// fields are read and written as the same set in the same order; a new numeric member added here
// is handled by all four.
const GroupKey kNumberKeys[] = {
    {Key::enableVideo, &MovieFormat::includeVideo},
    {Key::makeVideoWidth, &MovieFormat::width},
    {Key::makeVideoHeight, &MovieFormat::height},
    {Key::makeVideoRate, &MovieFormat::rate},
    {Key::makeVideoScale, &MovieFormat::scale},
    {Key::makeVideoQuality, &MovieFormat::quality},
    {Key::makeVideoInterleave, &MovieFormat::interleave},
    {Key::makeVideoDataRate, &MovieFormat::dataRate},
    {Key::enableAudio, &MovieFormat::includeAudio},
    {Key::makeAudioRate, &MovieFormat::audioRate},
    {Key::makeAudioBits, &MovieFormat::audioBits},
    {Key::makeAudioChannels, &MovieFormat::audioChannels},
};

// The registry section that holds the make-movie values.
constexpr const char* kMakeMovieGroup = "Make Video";

} // namespace

MovieFormat::MovieFormat() {
    SetDefaults();
}

MovieFormat::MovieFormat(const SettingsBase* settings) {
    SetDefaults(settings);
}

double MovieFormat::PixelAspectOf(int32_t width, int32_t height) {
    return PixelAspectRatio(width, height).Value();
}

bool MovieFormat::operator==(const MovieFormat& o) const {
    return path == o.path && includeVideo == o.includeVideo &&
           videoCompressor == o.videoCompressor && width == o.width && height == o.height &&
           rate == o.rate && scale == o.scale && quality == o.quality &&
           interleave == o.interleave && dataRate == o.dataRate && includeAudio == o.includeAudio &&
           audioCompressor == o.audioCompressor && audioRate == o.audioRate &&
           audioBits == o.audioBits && audioChannels == o.audioChannels &&
           isMpegSystem == o.isMpegSystem;
}

// A null argument resolves to the current settings; the path becomes the default-path resource
// text, so it is empty when there are no settings.
void MovieFormat::SetDefaults(const SettingsBase* settings) {
    settings = Resolve(settings);
    FrameSizes sizes = SizesOf(settings);
    path = Text(kTextDefaultPath, settings);
    includeVideo = 1;
    videoCompressor.clear();
    width = sizes.captureWidth;
    height = sizes.captureHeight;
    rate = 15;
    scale = 1;
    quality = 50;
    interleave = 0;
    dataRate = 0;
    includeAudio = 1;
    audioCompressor.clear();
    audioRate = 11025;
    audioBits = 16;
    audioChannels = 1;
    isMpegSystem = 0;
}

// The defaults with 22050 Hz, 16-bit stereo audio in place of 11025 Hz, 16-bit mono.
MovieFormat MovieFormat::ForPreview(const SettingsBase* settings) {
    MovieFormat format(settings);
    format.audioRate = 22050;
    format.audioBits = 16;
    format.audioChannels = 2;
    return format;
}

// --- Settings -------------------------------------------------------------------

bool MovieFormat::LoadFromSettings(const SettingsBase* settings) {
    // With no settings the fields are left untouched and false is returned.
    const SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::LoadFromSettings: no settings\n");
        return false;
    }
    path = s->GetOutputFile();
    // Goes through SetVideoCompressor so isMpegSystem follows the stored compressor name.
    SetVideoCompressor(s->GetVideoCompressor());
    for (const GroupKey& k : kNumberKeys)
        this->*k.field = s->Number(k.key);
    audioCompressor = s->Text(Key::makeAudioCompressor);
    return true;
}

bool MovieFormat::SaveToSettings(SettingsBase* settings) const {
    SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::SaveToSettings: no settings\n");
        return false;
    }
    // The batch lives to the end of the method, grouping all the writes below as one registry
    // update.
    Registry::Batch batch(s->GetRegistry());
    s->SetOutputFile(path);
    s->SetVideoCompressor(videoCompressor);
    for (const GroupKey& k : kNumberKeys)
        s->SetNumber(k.key, this->*k.field);
    s->SetText(Key::makeAudioCompressor, audioCompressor);
    return true;
}

bool MovieFormat::LoadGroup(const char* section, const SettingsBase& s) {
    const auto tree = RegistryTree::currentUser;
    // Missing keys are written with their defaults: one save for all.
    Registry::Batch batch(s.GetRegistry());
    path = s.ReadText(tree, section, SettingsBase::Info(Key::outputFile).name,
                      s.DefaultText(Key::outputFile));
    SetVideoCompressor(s.ReadText(tree, section, SettingsBase::Info(Key::makeVideoCompressor).name,
                                  s.DefaultText(Key::makeVideoCompressor)));
    for (const GroupKey& k : kNumberKeys)
        this->*k.field =
            s.ReadNumber(tree, section, SettingsBase::Info(k.key).name, s.DefaultNumber(k.key));
    audioCompressor = s.ReadText(tree, section, SettingsBase::Info(Key::makeAudioCompressor).name,
                                 s.DefaultText(Key::makeAudioCompressor));
    return true;
}

bool MovieFormat::SaveGroup(const char* section, SettingsBase& s) const {
    const auto tree = RegistryTree::currentUser;
    Registry::Batch batch(s.GetRegistry());
    // Each write is tried even after an earlier one fails; ok is cleared by any single failure
    // through &=.
    bool ok = s.WriteText(tree, section, SettingsBase::Info(Key::outputFile).name, path);
    ok &= s.WriteText(tree, section, SettingsBase::Info(Key::makeVideoCompressor).name,
                      videoCompressor);
    for (const GroupKey& k : kNumberKeys)
        ok &= s.WriteNumber(tree, section, SettingsBase::Info(k.key).name, this->*k.field);
    ok &= s.WriteText(tree, section, SettingsBase::Info(Key::makeAudioCompressor).name,
                      audioCompressor);
    return ok;
}

bool MovieFormat::LoadFromMakeMovieSettings(const SettingsBase* settings) {
    const SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::LoadFromMakeMovieSettings: no settings\n");
        return false;
    }
    return LoadGroup(kMakeMovieGroup, *s);
}

bool MovieFormat::SaveToMakeMovieSettings(SettingsBase* settings) const {
    SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::SaveToMakeMovieSettings: no settings\n");
        return false;
    }
    return SaveGroup(kMakeMovieGroup, *s);
}

// --- Fields ------------------------------------------------------------------------

void MovieFormat::SetVideoCompressor(const std::string& name) {
    // Keeps isMpegSystem in step with the name: a direct assignment to videoCompressor would leave
    // the flag stale, so the name should be set only through here.
    videoCompressor = name;
    isMpegSystem = name == kMpegSystemCompressor ? 1 : 0;
}

MovieFormat::PcmFormat MovieFormat::GetAudioFormat() const {
    PcmFormat f;
    f.formatTag = 1;
    // Values are clamped into the 16-bit header fields; negative channels or bits become 0.
    f.channels = static_cast<uint16_t>(std::clamp(audioChannels, 0, 0xFFFF));
    f.bitsPerSample = static_cast<uint16_t>(std::clamp(audioBits, 0, 0xFFFF));
    f.samplesPerSecond = static_cast<uint32_t>(std::max(audioRate, 0));
    // Bytes per sample frame, rounded up: 2 channels of 16 bits give (32+7)/8 = 4, and at 44100 Hz
    // the average is 176400 bytes a second.
    uint32_t block = (static_cast<uint32_t>(f.channels) * f.bitsPerSample + 7) / 8;
    f.blockAlign = static_cast<uint16_t>(std::min<uint32_t>(block, 0xFFFF));
    uint64_t perSecond = static_cast<uint64_t>(f.samplesPerSecond) * f.blockAlign;
    // The product is made in 64 bits and saturates at the 32-bit maximum rather than wrapping.
    f.averageBytesPerSecond = static_cast<uint32_t>(std::min<uint64_t>(perSecond, UINT32_MAX));
    return f;
}

// PAL gives 25/1 and otherwise 29970/1000; half doubles the scale, so NTSC becomes 29970/2000,
// 14.985 frames a second.
void MovieFormat::SetFrameRate(bool half, const SettingsBase* settings) {
    if (IsPal(settings)) {
        rate = 25;
        scale = 1;
    } else {
        rate = 29970;
        scale = 1000;
    }
    if (half)
        scale *= 2;
}

void MovieFormat::ApplyPreset(const SettingsBase* settings) {
    const SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::ApplyPreset: no settings\n");
        return;
    }
    FrameSizes sizes = SizesOf(s);
    // Only slider positions 0 to 3 are presets; any other value returns before anything is loaded,
    // leaving the format as it was.
    int32_t preset = s->GetSliderControl();
    if (preset < 0 || preset > 3)
        return;
    // The stored make-movie group is loaded first, so each preset overrides only the fields it
    // names and keeps the rest from the group.
    LoadFromMakeMovieSettings(s);
    SetFrameRate(false, s);
    switch (preset) {
    case 0:
        path = s->GetCaptureFolder();
        dataRate = std::max(dataRate, 100000);
        // Preset 0 returns here, so it also keeps the group's audio values instead of taking the
        // 44100 Hz stereo set at the end.
        return;
    case 1:
        width = sizes.captureWidth / 2;
        height = sizes.captureHeight / 2;
        SetFrameRate(true, s);
        // Unlike the other presets, this cap starts from the settings' data rate rather than the
        // one just loaded from the group.
        dataRate = std::min(s->Number(Key::makeVideoDataRate), 800000);
        break;
    case 2:
        width = sizes.fullWidth / 2;
        height = sizes.fullHeight;
        SetFrameRate(false, s);
        dataRate = std::min(dataRate, 1800000);
        break;
    default:
        width = sizes.fullWidth;
        height = sizes.fullHeight;
        SetFrameRate(false, s);
        dataRate = std::min(dataRate, 3000000);
        break;
    }
    audioRate = 44100;
    audioBits = 16;
    audioChannels = 2;
}

const std::vector<MovieFormat::SharingPreset>& MovieFormat::SharingPresets() {
    // Built on first use and kept for the run; indexes into it are what ApplySharingPreset takes.
    static const std::vector<SharingPreset> presets{
        {"720p25", 1280, 720, 25},   {"720p30", 1280, 720, 30},   {"720p50", 1280, 720, 50},
        {"720p60", 1280, 720, 60},   {"1080p25", 1920, 1080, 25}, {"1080p30", 1920, 1080, 30},
        {"1080p50", 1920, 1080, 50}, {"1080p60", 1920, 1080, 60},
    };
    return presets;
}

bool MovieFormat::ApplySharingPreset(size_t index) {
    // An index past the table returns false and changes nothing; path, inclusion flags and quality
    // are never touched by a preset.
    if (index >= SharingPresets().size())
        return false;
    const SharingPreset& p = SharingPresets()[index];
    SetVideoCompressor(kMp4Compressor);
    width = p.width;
    height = p.height;
    rate = p.rate;
    scale = 1;
    dataRate = 0; // the quality decides
    audioRate = 48000;
    audioBits = 16;
    audioChannels = 2;
    return true;
}

// --- Frame size and rate rules --------------------------------------------------------

bool MovieFormat::IsPal(const SettingsBase* settings) const {
    // With no rate set the standard decides: the settings' video standard when there are settings,
    // else whether the timecode runs at 25 frames a second.
    if (rate == 0) {
        const SettingsBase* s = Resolve(settings);
        return s ? s->GetVideoStandard() != 0 : Timecode::GetFramesPerSecond() == 25;
    }
    if (scale == 0)
        return false;
    double x = static_cast<double>(rate) / static_cast<double>(scale);
    // Half rates are doubled before the test, so 25/2 = 12.5 becomes 25 and counts as PAL, while
    // 29970/1000 stays NTSC.
    if (x < 16)
        x *= 2;
    return std::fabs(x - 25) < 0.1;
}

bool MovieFormat::IsFullCaptureSize(const SettingsBase* settings) const {
    FrameSizes sizes = SizesOf(Resolve(settings));
    // A width equal to the full output width or half of it counts as full size; with the
    // no-settings NTSC sizes that is 608 or 304.
    return width == sizes.fullWidth || width == sizes.fullWidth / 2;
}

bool MovieFormat::IsHalfWidth(const SettingsBase* settings) const {
    FrameSizes sizes = SizesOf(Resolve(settings));
    // Half is measured against the full width for a full-size format and against the capture width
    // otherwise: 304 or 360 with the NTSC defaults.
    return width == (IsFullCaptureSize(settings) ? sizes.fullWidth : sizes.captureWidth) / 2;
}

bool MovieFormat::IsHalfHeight(const SettingsBase* settings) const {
    FrameSizes sizes = SizesOf(Resolve(settings));
    return height == (IsFullCaptureSize(settings) ? sizes.fullHeight : sizes.captureHeight) / 2;
}

void MovieFormat::UpdateInterleave(const SettingsBase* settings) {
    FrameSizes sizes = SizesOf(Resolve(settings));
    // Interleave is on only when the height is above half the capture height: 480 of a 480 capture
    // gives 1, 240 gives 0.
    interleave = sizes.captureHeight / 2 < height ? 1 : 0;
}

int32_t MovieFormat::GetDefaultDataRate(const SettingsBase* settings) const {
    const IVideoCompressorList* list = GetCompressorList();
    if (!list) {
        LogMessage("MovieFormat::GetDefaultDataRate: no compressor list\n");
        return 0;
    }
    // An unknown compressor name gets the flat 50000; a known one is rated by how many dimensions
    // are halved.
    if (!list->HasCompressor(videoCompressor))
        return 50000;
    int halved = (IsHalfWidth(settings) ? 1 : 0) + (IsHalfHeight(settings) ? 1 : 0);
    // Both halved gives 200000, one gives 300000, neither 500000.
    return halved == 2 ? 200000 : halved == 1 ? 300000 : 500000;
}

double MovieFormat::EstimateBytesPerSecond() const {
    double video = 0;
    if (includeVideo) {
        // rate × height × width does not fit 32 bits (or, for a damaged
        // archive, 64): the product is made in 128.
        double pixels = 0;
        // A zero scale leaves the pixel rate at 0 rather than dividing by it.
        if (scale != 0)
            pixels = static_cast<double>(static_cast<__int128>(rate) * height * width / scale);
        if (!videoCompressor.empty()) {
            double q = quality / 100.0;
            // A set data rate wins; otherwise quality blends between 0.05 and 0.3 bytes per pixel:
            // 15 frames of 720x480 is 5184000, and quality 50 gives 0.175 per pixel, 907200 bytes
            // a second.
            video = dataRate != 0 ? dataRate : pixels * ((1 - q) * 0.05 + q * 0.3);
        } else {
            video = pixels;
        }
    }
    double audio = 0;
    if (includeAudio)
        audio = static_cast<double>(static_cast<__int128>(audioRate) *
                                    (static_cast<__int128>(audioChannels) * audioBits / 8));
    return video + audio;
}

// --- Deriving from clips --------------------------------------------------------------

bool MovieFormat::DeriveFrom(const std::vector<ClipFacts>& clips, const std::string& outputPath,
                             const SettingsBase* settings) {
    const SettingsBase* s = Resolve(settings);
    if (!s) {
        LogMessage("MovieFormat::DeriveFrom: no settings\n");
        return false;
    }
    int32_t maxWidth = 0, maxHeight = 0, maxDataRate = 0;
    double maxRate = 0;
    for (const ClipFacts& c : clips) {
        // Only scene clips on track 0 that have a media file shape the video size, data rate and
        // frame rate.
        if (c.track != 0 || !c.isScene || !c.hasMediaFile)
            continue;
        maxWidth = std::max(maxWidth, c.width);
        maxHeight = std::max(maxHeight, c.height);
        maxDataRate = std::max(maxDataRate, c.dataRate);
        // A non-finite clip frame rate is left out of the maximum.
        if (std::isfinite(c.frameRate))
            maxRate = std::max(maxRate, c.frameRate);
    }

    // Defaults and the preset are applied after the scan, so clip values found above override them
    // only where they are positive.
    SetDefaults(s);
    ApplyPreset(s);
    if (maxWidth > 0)
        width = maxWidth;
    if (maxHeight > 0)
        height = maxHeight;
    if (maxDataRate > 0)
        dataRate = maxDataRate;

    // The disk the file goes to bounds the data rate: the drive of the path,
    // or of the capture folder when the path names none.
    std::string target =
        DiskSpeed::DriveOf(outputPath).empty() ? s->GetCaptureFolder() : outputPath;
    dataRate = std::min(dataRate, s->GetDataRateLimitFor(target));

    bool complete = true;
    if (const IVideoCompressorList* list = GetCompressorList()) {
        std::string board = list->BoardCompressorName();
        if (!board.empty())
            SetVideoCompressor(board);
    } else {
        LogMessage("MovieFormat::DeriveFrom: no compressor list\n");
        complete = false;
    }

    // Clips above 29 frames a second, or no usable rate on a non-PAL standard, give 29970/1000;
    // everything else, including a 24-frame clip, gives 25/1.
    if (maxRate > 29 || (maxRate <= 0 && !s->IsPalStandard())) {
        rate = 29970;
        scale = 1000;
    } else {
        rate = 25;
        scale = 1;
    }
    // A movie that begins with a phone's or camera's clip is made in the
    // standard size and rate nearest that clip's (the board's own material
    // keeps the rule above).
    for (const ClipFacts& c : clips) {
        if (c.track != 0 || !c.isScene || !c.hasMediaFile)
            continue;
        if (c.isOwnFootage && c.width > 0 && c.height > 0) {
            int64_t num = c.rateNumerator, den = c.rateDenominator;
            if (num <= 0 || den <= 0) {
                // Without an exact ratio the float rate is rounded to thousandths: 29.97 becomes
                // 29970/1000.
                num = std::llround(c.frameRate * 1000);
                den = 1000;
            }
            StandardFor(c.width, c.height, num, den, width, height, rate, scale);
        }
        // The loop always stops at the first qualifying clip, so only the first track-0 scene can
        // switch the movie to a standard size and rate, and only when it is the person's own
        // footage.
        break;
    }
    quality = 100;
    UpdateInterleave(s);

    // Audio never goes below 11025 Hz, 8 bits, mono; every clip with sound counts, on any track.
    int32_t maxAudioRate = 11025, maxBits = 8, maxChannels = 1;
    for (const ClipFacts& c : clips) {
        if (!c.hasAudio && !c.isCdAudio)
            continue;
        // CD audio counts as 44100 Hz, 16-bit stereo whatever its own fields say.
        int32_t r = c.isCdAudio ? 44100 : c.audioRate;
        int32_t b = c.isCdAudio ? 16 : c.audioBits;
        int32_t n = c.isCdAudio ? 2 : c.audioChannels;
        maxAudioRate = std::max(maxAudioRate, r);
        maxBits = std::max(maxBits, b);
        maxChannels = std::max(maxChannels, n);
    }
    audioRate = maxAudioRate;
    audioBits = maxBits;
    audioChannels = maxChannels;
    audioCompressor.clear();
    return complete;
}

void MovieFormat::StandardFor(int32_t width, int32_t height, int64_t rate, int64_t scale,
                              int32_t& outWidth, int32_t& outHeight, int32_t& outRate,
                              int32_t& outScale) {
    const int32_t longSide = std::max(width, height), shortSide = std::min(width, height);
    // The long side over the short side, so a portrait 1080x1920 clip has shape 1.78 and is sorted
    // by its short side like a landscape one.
    const double shape = double(longSide) / shortSide;
    if (width == 720 && (height == 480 || height == 576)) {
        outWidth = width; // DV and DVD: the SD sizes themselves
        outHeight = height;
    } else if (shape < 1.5 && width >= height && shortSide <= 480) {
        outWidth = 640;
        outHeight = 480;
    } else if (shortSide <= 720) {
        outWidth = 1280;
        outHeight = 720;
    } else if (shortSide <= 1080) {
        outWidth = 1920;
        outHeight = 1080;
    } else {
        outWidth = 3840;
        outHeight = 2160;
    }
    // The standard rate nearest the clip's: 23.976 ... 60 frames a second.
    struct Standard {
        int32_t rate, scale;
    };
    // (the NTSC rates in thousandths, as the board's 29.97 is kept)
    static constexpr Standard kRates[] = {{23976, 1000}, {24, 1}, {25, 1},       {29970, 1000},
                                          {30, 1},       {50, 1}, {59940, 1000}, {60, 1}};
    // A non-positive scale gives fps 0, which the distance below treats as 30, so such a clip gets
    // 30/1.
    const double fps = scale > 0 ? double(rate) / scale : 0.0;
    Standard best = kRates[3];
    double bestDistance = 1e9;
    for (const Standard& r : kRates) {
        const double distance =
            std::abs(std::log(fps > 0 ? fps : 30.0) - std::log(double(r.rate) / r.scale));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    outRate = best.rate;
    outScale = best.scale;
}

// --- Texts --------------------------------------------------------------------------------

std::string MovieFormat::RateText(int32_t rate, int32_t scale) {
    // Only whole rates in the list below print without decimals; 30/1 gives "30" while 29970/1000
    // has whole part 29 and prints "29.970".
    int64_t whole = scale != 0 ? static_cast<int64_t>(rate) / scale : 0;
    char text[64];
    switch (whole) {
    case 5:
    case 10:
    case 12:
    case 15:
    case 25:
    case 30:
    case 50:
    case 60:
        snprintf(text, sizeof text, "%d", static_cast<int>(whole));
        return text;
    default:
        break;
    }
    double exact = scale != 0 ? static_cast<double>(rate) / scale : 0.0;
    snprintf(text, sizeof text, "%.3f", exact);
    return text;
}

std::pair<int32_t, int32_t> MovieFormat::ParseRate(const std::string& text) {
    // Text that does not start with a number parses as 0 and gives {0, 1}.
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v))
        v = 0;
    // Beyond any frame rate: kept within the fields' range.
    v = std::clamp(v, -2000000.0, 2000000.0);
    // Whole values keep scale 1; others go to thousandths, so "29.97" gives 29970.05, truncated to
    // 29970 over 1000.
    if (v == std::trunc(v))
        return {static_cast<int32_t>(v), 1};
    return {static_cast<int32_t>(v * 1000 + 0.05), 1000};
}

std::string MovieFormat::AudioFormatText(int32_t channels, int32_t bits,
                                         const SettingsBase* settings) {
    bool stereo = channels == 2, sixteen = bits == 16;
    // Anything but 2 channels reads as mono and anything but 16 bits as 8.
    uint32_t id =
        stereo ? (sixteen ? kTextStereo16 : kTextStereo8) : (sixteen ? kTextMono16 : kTextMono8);
    return Text(id, Resolve(settings));
}

int32_t MovieFormat::ParseAudioChannels(const std::string& text, const SettingsBase* settings) {
    settings = Resolve(settings);
    // A text matching neither stereo resource, including an empty one, gives mono; ParseAudioBits
    // likewise falls back to 8.
    return IsText(text, kTextStereo8, settings) || IsText(text, kTextStereo16, settings) ? 2 : 1;
}

int32_t MovieFormat::ParseAudioBits(const std::string& text, const SettingsBase* settings) {
    settings = Resolve(settings);
    return IsText(text, kTextMono16, settings) || IsText(text, kTextStereo16, settings) ? 16 : 8;
}

std::string MovieFormat::AudioRateText(int32_t rate, const SettingsBase* settings) {
    // Rates other than 22050, 44100 and 48000 are shown as the 11 kHz text, and ParseAudioRate
    // falls back to 11025 the same way.
    uint32_t id = rate == 22050   ? kTextRate22k
                  : rate == 44100 ? kTextRate44k
                  : rate == 48000 ? kTextRate48k
                                  : kTextRate11k;
    return Text(id, Resolve(settings));
}

int32_t MovieFormat::ParseAudioRate(const std::string& text, const SettingsBase* settings) {
    settings = Resolve(settings);
    if (IsText(text, kTextRate22k, settings))
        return 22050;
    if (IsText(text, kTextRate44k, settings))
        return 44100;
    if (IsText(text, kTextRate48k, settings))
        return 48000;
    return 11025;
}

const std::vector<std::string>& MovieFormat::RateChoices() {
    static const std::vector<std::string> choices{"5", "10", "15", "25", "29.97", "30", "50", "60"};
    return choices;
}

const std::vector<int32_t>& MovieFormat::AudioRateChoices() {
    static const std::vector<int32_t> choices{11025, 22050, 44100, 48000};
    return choices;
}

const std::vector<std::pair<int32_t, int32_t>>& MovieFormat::AudioFormatChoices() {
    // Pairs of channels and bits, matching the four texts of AudioFormatText.
    static const std::vector<std::pair<int32_t, int32_t>> choices{{1, 8}, {2, 8}, {1, 16}, {2, 16}};
    return choices;
}

// --- Compressors and archive form ---------------------------------------------------------

void MovieFormat::SetCompressorList(const IVideoCompressorList* list) {
    // The list is stored in the shared services atomically, so every MovieFormat in the process
    // sees the same one; GetCompressorList may return null until it is set.
    TheServices().compressorList.store(list);
}

const IVideoCompressorList* MovieFormat::GetCompressorList() {
    return TheServices().compressorList.load();
}

void MovieFormat::Serialize(Archive& ar) {
    // Fields is the single list of persisted members, handed to SerializeFields as the visitor
    // callback.
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void MovieFormat::Fields(FieldVisitor& v) {
    // Each member is visited under its name in this order; every field that operator== compares
    // appears here.
    v.Field("path", path);
    v.Field("includeVideo", includeVideo);
    v.Field("videoCompressor", videoCompressor);
    v.Field("width", width);
    v.Field("height", height);
    v.Field("rate", rate);
    v.Field("scale", scale);
    v.Field("quality", quality);
    v.Field("interleave", interleave);
    v.Field("dataRate", dataRate);
    v.Field("includeAudio", includeAudio);
    v.Field("audioCompressor", audioCompressor);
    v.Field("audioRate", audioRate);
    v.Field("audioBits", audioBits);
    v.Field("audioChannels", audioChannels);
    v.Field("isMpegSystem", isMpegSystem);
}

} // namespace orvik
