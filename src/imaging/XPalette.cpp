/*
 * Keeps the application palette. A shared pointer in TheServices().appPalette names the current
 * XPalette; AppPalette returns it when it is set and valid, else a fixed 256-entry color cube
 * built once on first use. An XPalette's destructor clears the shared pointer only while it still
 * names that object. A palette's entries come from a 256-color resource image, from a byte array
 * of four bytes per entry, or as a grey ramp.
 */
#include "imaging/XPalette.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "imaging/Dib.h"
#include "platform/gdi/Display.h"

#include <atomic>

namespace orvik {

namespace {

// Used when no application palette is set: green, red and blue in 3, 3 and
// 2 bits, the layout of Dib::SetColorCube.
const Palette& FixedPalette() {
    static const Palette fixed = [] {
        Palette p;
        Palette::Entry entries[256];
        for (int g = 0; g < 8; ++g)
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 4; ++b)
                    entries[g * 32 + r * 4 + b] = Palette::Entry{
                        static_cast<uint8_t>(r * 255 / 7), static_cast<uint8_t>(g * 255 / 7),
                        static_cast<uint8_t>(b * 255 / 3), 0};
        p.Create(entries, 256);
        return p;
    }();
    return fixed;
}

} // namespace

XPalette::XPalette() = default;
XPalette::~XPalette() {
    const XPalette* self = this;
    // The exchange succeeds only when the shared pointer still names this palette, so destroying a
    // palette that is not current leaves the current one in place.
    TheServices().appPalette.compare_exchange_strong(self, nullptr);
}

const Palette& XPalette::AppPalette() {
    const XPalette* p = TheServices().appPalette.load();
    return p && p->IsValid() ? *p : FixedPalette();
}

void XPalette::SetAppPalette(const XPalette* palette) {
    TheServices().appPalette.store(palette);
}

// Fails unless the resource image has exactly 256 colors; the table's red, green and blue are
// copied and the fourth byte is 0.
int XPalette::LoadFromResource(const std::string& name) {
    RefPtr<Dib> dib = new Dib;
    if (!dib->LoadResource(name, false)) {
        LogMessage("XPalette::LoadFromResource failed\n");
        return 0;
    }
    if (dib->ColorCount() != 256) {
        LogMessage("XPalette:: palette is not 256 colors\n");
        return 0;
    }
    RgbQuad table[256];
    dib->GetColorTable(table);
    Entry entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = Entry{table[i].red, table[i].green, table[i].blue, 0};
    if (!Create(entries, 256)) {
        LogMessage("XPalette - could not create palette\n");
        return 0;
    }
    return 1;
}

int XPalette::CreateFromEntries(const uint8_t* rgbf, size_t size) {
    // size must be a nonzero multiple of 4 up to 1024; for example, 12 bytes make 3 entries.
    if (!rgbf || size % 4 != 0 || size == 0 || size > 4 * 256 ||
        !CreateFromBytes(rgbf, static_cast<int>(size / 4))) {
        LogMessage("XPalette - could not create palette\n");
        return 0;
    }
    return 1;
}

int XPalette::CreateGrey(int count) {
    // 0 asks for 256 entries; each entry's grey level equals its index.
    if (count == 0)
        count = 256;
    if (count < 1 || count > 256) {
        LogMessage("XPalette - could not create palette\n");
        return 0;
    }
    Entry entries[256];
    for (int i = 0; i < count; ++i)
        entries[i] = Entry{static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(i), kNoCollapse};
    if (!Create(entries, count)) {
        LogMessage("XPalette - could not create palette\n");
        return 0;
    }
    return 1;
}

int XPalette::SetSystemPalette() const {
    // Succeeds only on a palette-based display of at most 256 colors.
    if (!Display::IsPaletteBased() || Display::ColorCount() > 256) {
        LogMessage("XPalette::SetSystemPalette() - too many palette colors\n");
        return 0;
    }
    return 1;
}

} // namespace orvik
