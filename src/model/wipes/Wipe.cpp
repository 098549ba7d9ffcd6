/*
 * Gives the wipe kinds their shared machinery. MakePattern checks the size and makes an 8-bit grey
 * section. Under makeLock_ it reseeds the generator, records the size and the 16.16 scale, lets
 * the kind's CreateAlphaDib fill every byte, then frees the lookup tables. Radial and Angle build
 * their tables lazily on first use inside that drawing, so each drawing sizes them for its own
 * pattern. CreatePicon prefers an album bitmap for the effect number. Otherwise it draws the
 * pattern at the picon's size and maps it to 16 grey levels between the two thresholds. IsEqual
 * compares the kinds' parameters through their serialized own fields.
 */
#include "model/wipes/Wipe.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "imaging/DibSection.h"
#include "model/Clip.h"
#include "platform/archive/Archive.h"
#include "platform/archive/MemFile.h"
#include "platform/gdi/Palette.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Wipe, Transition, kVersionableSchema | 1)

namespace {

// The grey logical palette every pattern surface is made with.
const Palette& GreyPalette() {
    // Built once, on first use. Entry i is grey (i, i, i), so a pattern byte is both palette index
    // and grey level.
    static const Palette palette = [] {
        Palette p;
        Palette::Entry entries[256];
        for (int i = 0; i < 256; ++i) {
            uint8_t g = static_cast<uint8_t>(i);
            entries[i] = {g, g, g, Palette::kNoCollapse};
        }
        p.Create(entries, 256);
        return p;
    }();
    return palette;
}

// The bytes of a wipe kind's own fields, for comparing two wipes.
std::vector<uint8_t> OwnBytes(const Wipe& wipe) {
    MemFile file;
    {
        Archive ar(file, Archive::store);
        // SerializeOwn is not const. The archive is closed, and leaves scope, before the memory
        // file's bytes are taken.
        const_cast<Wipe&>(wipe).SerializeOwn(ar);
        ar.Close();
    }
    return file.Bytes();
}

} // namespace

// A default wipe has effect number 0 and both thresholds 0.
Wipe::Wipe() : Transition(effectWipe, 0) {}

Wipe::Wipe(int32_t effectNumber, double piconLow, double piconHigh)
    : Transition(effectWipe, effectNumber), piconLow_(piconLow), piconHigh_(piconHigh) {}

// A copy keeps the parameters; it draws its own patterns.
Wipe::Wipe(const Wipe& other)
    : Transition(other), noZero_(other.noZero_), piconLow_(other.piconLow_),
      piconHigh_(other.piconHigh_) {}

Wipe::~Wipe() = default;

RefObject* Wipe::Clone() const {
    return new Wipe(*this);
}

void Wipe::Fields(FieldVisitor& v) {
    Transition::Fields(v);
    v.Field("piconLow", piconLow_);
    v.Field("piconHigh", piconHigh_);
    v.Field("noZero", noZero_);
    // Drops the cached pattern, since the values just read change what Store and the makers
    // produce.
    if (v.IsLoading())
        ClearPattern();
    OwnFields(v);
}

void Wipe::SerializeOwn(Archive& ar) {
    // Only the kind's own fields go through the archive. OwnBytes uses this to compare parameters.
    SerializeFields(ar, [this](FieldVisitor& v) { OwnFields(v); });
}

// The base has no own fields, so two plain wipes compare equal on the shared fields alone.
void Wipe::OwnFields(FieldVisitor&) {}

bool Wipe::IsEqual(const Asset* other) const {
    const Wipe* w = DynamicCast<const Wipe>(other);
    // The class must match as well. VerticalSnake and VerticalStreak have the same fields and the
    // same bytes, yet differ.
    if (!w || !Transition::IsEqual(other) || w->GetRuntimeClass() != GetRuntimeClass())
        return false;
    // Bitwise, so that two stored thresholds compare as they were read.
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    // Comparing serialized bytes covers each kind's parameters without an IsEqual per kind.
    return same(w->piconLow_, piconLow_) && same(w->piconHigh_, piconHigh_) &&
           w->noZero_ == noZero_ && OwnBytes(*w) == OwnBytes(*this);
}

void Wipe::SetNoZero(bool on) {
    // Store turns 0 into 1 only with noZero, so any cached pattern is out of date.
    noZero_ = on ? 1 : 0;
    ClearPattern();
}

void Wipe::SetFrameSize(int width, int height) {
    // Kept in the shared services so CreatePicon can read them on any thread. 0 or less means
    // unset, and settings are used instead.
    TheServices().wipeFrameWidth.store(width);
    TheServices().wipeFrameHeight.store(height);
}

int Wipe::CreateAlphaDib(Dib& image) {
    LogMessage("Wipe::CreateAlphaDib: missing pattern!\n");
    // The image is cleared to 0. MakePattern ignores the 0 returned and still hands the pattern
    // back.
    image.Set(0);
    return 0;
}

RefPtr<Dib> Wipe::MakePattern(int width, int height, double scale) {
    if (width < 1 || height < 1 || width > Dib::kMaxDimension || height > Dib::kMaxDimension) {
        LogMessage("Wipe::MakePattern: invalid size %d x %d\n", width, height);
        return nullptr;
    }
    RefPtr<DibSection> section = new DibSection;
    // 8 bits per pixel, with the grey palette. A failure here gives null, like a bad size.
    if (!section->CreateDIBSection(width, height, 8, false, &GreyPalette()))
        return nullptr;
    section->SetColorRamp(256, Grey(0), Grey(255));
    // Held through drawing and FreeTables, so the tables, size, scale and generator state belong
    // to one drawing at a time.
    std::lock_guard<std::mutex> hold(makeLock_);
    // Reseeding with 0 makes random patterns come out the same every time.
    randomState_ = 0;
    width_ = width;
    height_ = height;
    // The scale is kept in 16.16; one that is not a positive number up to 8
    // is taken as the nearest that is.
    double s = std::isfinite(scale) ? scale * 65536 : 65536;
    // For example, 4/3 gives 87381. NaN or infinity gives 65536, -1 gives 1, and 10 gives 524288
    // (8 * 65536).
    scale_ = static_cast<int32_t>(std::clamp(s, 1.0, 8.0 * 65536));
    CreateAlphaDib(*section);
    // Tables built for this size and scale must not serve the next drawing, which may differ.
    FreeTables();
    return RefPtr<Dib>(section.get());
}

int Wipe::Random() {
    // 32-bit wrap-around arithmetic. From state 0 the state becomes 2531011, and bits 16..30 give
    // 38.
    randomState_ = randomState_ * 214013u + 2531011u;
    return static_cast<int>((randomState_ >> 16) & 0x7FFF);
}

void Wipe::FreeTables() {
    radialTable_ = {};
    radialCols_ = radialRows_ = 0;
    angleTable_ = {};
    angleSize_ = 0;
}

void Wipe::BuildRadialTable() {
    // Scaled width, rounded. For 320 x 240 at scale 65536 this gives 320, so 161 columns and 121
    // rows cover one quadrant.
    int64_t scaled = (static_cast<int64_t>(scale_) * width_ + 32768) >> 16;
    radialCols_ = static_cast<int32_t>(scaled / 2 + 1);
    radialRows_ = height_ / 2 + 1;
    const float diag = std::sqrt(static_cast<float>(radialCols_) * radialCols_ +
                                 static_cast<float>(radialRows_) * radialRows_);
    radialTable_.assign(static_cast<size_t>(radialCols_) * radialRows_, 0);
    for (int i = 0; i < radialRows_; ++i)
        for (int j = 0; j < radialCols_; ++j) {
            double d = std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j);
            // Entries hold half the value so that a full 65536 still fits in 16 bits. Radial
            // doubles it, so results are always even.
            radialTable_[static_cast<size_t>(i) * radialCols_ + j] =
                static_cast<uint16_t>(static_cast<int32_t>(d / diag * 65536) >> 1);
        }
}

int32_t Wipe::Radial(int dx, int dy) {
    if (radialTable_.empty())
        BuildRadialTable();
    // The scaled column may reach the column count (150 x 112 at 4H / 3W
    // gives 75 of 75): the last column stands for it, as the last row does
    // for rows below it.
    int64_t col = (static_cast<int64_t>(std::abs(dx)) * scale_ + 32768) >> 16;
    // Offsets beyond the table take its last column and row.
    int64_t row = std::abs(dy);
    col = std::min<int64_t>(col, radialCols_ - 1);
    row = std::min<int64_t>(row, radialRows_ - 1);
    return 2 * radialTable_[static_cast<size_t>(row) * radialCols_ + static_cast<size_t>(col)];
}

void Wipe::BuildAngleTable() {
    // A square table of the larger half-size, so both quadrant orientations used by Angle fit.
    angleSize_ = std::max(width_, height_) / 2 + 1;
    angleTable_.assign(static_cast<size_t>(angleSize_) * angleSize_, 0);
    const double twoPi = 2 * std::atan2(0.0, -1.0);
    for (int u = 0; u < angleSize_; ++u)
        for (int v = 0; v < angleSize_; ++v) {
            // atan2(u, v) measures from the v axis towards u. The first quadrant gives 0..16384,
            // e.g. u = v = 1 gives 8192. Entries are rounded down to even.
            int32_t q = static_cast<int32_t>(std::atan2(u, v) / twoPi * 65536);
            angleTable_[static_cast<size_t>(u) * angleSize_ + v] =
                static_cast<uint16_t>(2 * (q >> 1));
        }
}

int32_t Wipe::Angle(int dx, int dy) {
    // The centre has no direction. It returns 0 without building the table.
    if (dx == 0 && dy == 0)
        return 0;
    if (angleTable_.empty())
        BuildAngleTable();
    auto q = [this](int u, int v) -> int32_t {
        u = std::min(u, angleSize_ - 1);
        v = std::min(v, angleSize_ - 1);
        return angleTable_[static_cast<size_t>(u) * angleSize_ + v];
    };
    // Each quadrant is turned into the first. For example, dx 0, dy -5 gives q(5, 0) + 16384 =
    // 32768 (straight down), and dx -5, dy 0 gives 65536 - 16384 = 49152.
    if (dx >= 0)
        return dy >= 0 ? q(dx, dy) : q(-dy, dx) + 16384;
    return dy < 0 ? q(-dx, -dy) + 32768 : 65536 - q(-dx, dy);
}

int Wipe::CreatePicon(Dib* picture, Clip* clip, Time offset) {
    if (!picture)
        return 0;
    const ResourceLibraries* libs = Dib::GetResourceLibraries();
    if (!libs)
        libs = ResourceLibraries::Current();
    const int32_t number = GetEffectNumber();
    // Effect number 0, as folder bitmap wipes have, never looks for an album bitmap.
    if (number > 0 && libs && libs->FindBitmap(static_cast<uint32_t>(number)))
        return Transition::CreatePicon(picture, clip, offset);

    const int w = picture->Width(), h = picture->AbsHeight();
    if (w < 1 || h < 1) {
        LogMessage("Wipe::CreatePicon: the picon has no size\n");
        return 0;
    }
    int fw = TheServices().wipeFrameWidth.load(), fh = TheServices().wipeFrameHeight.load();
    // Picons drawn before SetFrameSize take the capture size from the settings.
    if ((fw <= 0 || fh <= 0) && SettingsBase::Current()) {
        fw = SettingsBase::Current()->GetCaptureWidth();
        fh = SettingsBase::Current()->GetCaptureHeight();
    }
    int lastHeight;
    {
        // Only the read is locked. MakePattern takes the same mutex again, and std::mutex cannot
        // be taken twice by one thread.
        std::lock_guard<std::mutex> hold(makeLock_);
        lastHeight = height_;
    }
    double scale = 1.0;
    // At the frame width and last height the movie's aspect applies. For example, 360 x 240 gives
    // 960 / 1080 = 0.889.
    if (w == fw && lastHeight == fh)
        scale = 4.0 * h / (3.0 * w);
    RefPtr<Dib> pattern = MakePattern(w, h, scale);
    if (!pattern)
        return 0;

    uint8_t map[256];
    // Thresholds as stored may be anything a file held: cut to 0..1 here.
    auto level = [](double t) {
        // For example, 0.6 gives 153, 0.62 gives 158, and NaN gives 0.
        return std::isfinite(t) ? static_cast<int>(std::clamp(t, 0.0, 1.0) * 256) : 0;
    };
    const int d = level(piconLow_), e = level(piconHigh_);
    const bool reversed = clip && clip->IsReversed();
    for (int i = 0; i < 256; ++i) {
        // With d 153 and e 158, byte 155 maps to (2325 - 2295) / 5 = 6. When e <= d (both 0.5 give
        // 128 and 128), every byte falls on one side, so there is a hard edge and no division.
        int m = i <= d ? 0 : i >= e ? 15 : (15 * i - 15 * d) / (e - d);
        map[i] = static_cast<uint8_t>(reversed ? 15 - m : m);
    }
    if (!picture->Create(w, h, 8) || !picture->Copy(*pattern))
        return 0;
    // The copied pattern bytes become levels 0..15 through map.
    picture->RemapIndices(map);
    const bool selected = clip && clip->IsSelected();
    // 16 entries from black up to the highlight, white when the clip is selected.
    picture->SetColorRamp(16, Grey(0), selected ? kPiconSelectedHighlight : kPiconHighlight);
    return 1;
}

} // namespace orvik
