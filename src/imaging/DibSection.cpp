/*
 * A bitmap whose pixels live in a DrawingSurface, with the image header in a separately allocated
 * block and bits_ pointing into the surface's memory. Every loading path first reads into a plain
 * temporary Dib and hands it to Create. Create expands compressed pixels, keeps bit-field masks or
 * maps palette indices to the application palette, and copies into a fresh surface made by
 * CreateDIBSection. Each change to the image's colour table is pushed to the surface through
 * SyncColorTable. Release drops the surface before the base class releases the rest.
 */
#include "imaging/DibSection.h"

#include "base/DiagnosticsLog.h"
#include "imaging/XPalette.h"
#include "platform/archive/Archive.h"
#include "platform/gdi/DrawingSurface.h"

#include <cstdlib>
#include <cstring>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(DibSection, Dib, kVersionableSchema | 2)

DibSection::DibSection() = default;

// The qualified call runs this class's Release, so the surface goes before the base state.
DibSection::~DibSection() {
    DibSection::Release();
}

void DibSection::Release() {
    // The surface goes first: it owns the pixels the image points at.
    surface_.reset();
    palette_ = nullptr;
    // bits_ is cleared once the surface is gone, so the base release sees no pointer into freed
    // memory.
    bits_ = nullptr;
    Dib::Release();
}

// Copies up to ColorCount entries of the image's colour table into the surface and returns what
// the surface's SetColorTable returns. Returns 0 without a surface, without an image or without a
// colour table.
int DibSection::SyncColorTable() {
    if (!surface_ || IsEmpty() || ColorCount() == 0)
        return 0;
    RgbQuad table[256] = {};
    int n = std::min(GetColorTable(table), ColorCount());
    return surface_->SetColorTable(0, n, reinterpret_cast<const uint8_t*>(table));
}

// Replaces this image with a blank surface-backed one of the given size and depth. The header
// block is zeroed, sized by HeaderSizeOf, and keeps the colour table after the header. Images of 8
// bits or less get palette_, the given one or the application palette. With usePaletteIndices
// their colour table holds the 16-bit indices 0 to n - 1, and the surface gets the palette's
// colours. Returns 0 on a bad header or failed allocation, leaving the image released.
int DibSection::CreateDIBSection(int width, int height, int bitCount, bool usePaletteIndices,
                                 const Palette* palette) {
    Release();
    BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<uint16_t>(bitCount);
    std::string why;
    // The depth is range-checked before CheckHeader sees the header.
    if (bitCount < 1 || bitCount > 32 || !CheckHeader(h, &why)) {
        LogMessage("DibSection::CreateDIBSection failed\n");
        return 0;
    }
    h.sizeImage = ImageSizeOf(h);
    size_t headerBytes = static_cast<size_t>(HeaderSizeOf(h));
    auto* block = static_cast<uint8_t*>(std::calloc(1, headerBytes));
    auto surface = std::make_unique<DrawingSurface>();
    // On failure only the block needs freeing; the surface's unique_ptr frees itself.
    if (!block || !surface->Create(width, height, bitCount)) {
        std::free(block);
        LogMessage("DibSection::CreateDIBSection failed\n");
        return 0;
    }
    std::memcpy(block, &h, 40);
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    ownsHeader_ = 1;
    surface_ = std::move(surface);
    bits_ = surface_->Pixels();
    if (bitCount <= 8) {
        palette_ = palette ? palette : &XPalette::AppPalette();
        if (usePaletteIndices) {
            colorUsage_ = paletteIndices;
            auto* indices = reinterpret_cast<uint16_t*>(ColorTable());
            for (int i = 0, n = ColorCount(); i < n; ++i)
                indices[i] = static_cast<uint16_t>(i);
            // The surface shows the selected palette's colours.
            RgbQuad table[256] = {};
            // Colours past the palette's size stay zero in the surface's table.
            for (int i = 0; i < std::min(palette_->Size(), ColorCount()); ++i)
                table[i] =
                    RgbQuad{palette_->At(i).blue, palette_->At(i).green, palette_->At(i).red, 0};
            surface_->SetColorTable(0, ColorCount(), reinterpret_cast<const uint8_t*>(table));
        }
    }
    std::memset(bits_, 205, ImageSize());
    return 1;
}

// Makes this section a copy of source. Without mapToPalette the depth, colour table, colour usage
// and any bit-field masks are kept. With it, a palette image becomes 8-bit indices into the
// application palette, each colour mapped to its nearest entry there. Returns 0, logging, on a
// missing bitmap, unsupported compression or a failed step.
int DibSection::Create(const Dib& source, bool mapToPalette) {
    if (source.IsEmpty() || !source.Bits()) {
        LogMessage("DibSection::Create: no bitmap\n");
        return 0;
    }
    if (&source == this) {
        // A plain image takes a copy of the pixels, which this call frees.
        RefPtr<Dib> copy = new Dib;
        copy->TakeOver(*this);
        // An empty copy means there was nothing to take over.
        if (copy->IsEmpty())
            return 0;
        return Create(*copy, mapToPalette);
    }
    // Compressed pixels are expanded first (4-bit ones to 8 bits).
    RefPtr<Dib> expanded;
    const Dib* src = &source;
    if (!source.IsUncompressed()) {
        expanded = new Dib;
        // Only run-length coding can be expanded; 4-bit data widens to 8 bits and other depths
        // keep theirs.
        int bits = source.BitCount() == 4 ? 8 : source.BitCount();
        if (!source.IsRunLengthCoded() ||
            !expanded->Create(source.Width(), source.AbsHeight(), bits, false) ||
            !expanded->CopyColorTable(source) || !expanded->Copy(source)) {
            LogMessage("DibSection::Create: can't uncompress bitmap\n");
            return 0;
        }
        src = expanded.get();
    }
    if (!mapToPalette) {
        if (!CreateDIBSection(src->Width(), src->AbsHeight(), src->BitCount(), false, nullptr))
            return 0;
        if (src->GetCompression() == compressionBitFields) {
            // Keep the masks: the surface's header grows by them.
            auto* block = static_cast<uint8_t*>(std::calloc(1, 52));
            if (!block) {
                Release();
                LogMessage("DibSection::CreateDIBSection failed\n");
                return 0;
            }
            std::memcpy(block, header_, 40);
            std::memcpy(block + 40, src->Masks(), 12);
            std::free(header_);
            header_ = reinterpret_cast<BitmapInfoHeader*>(block);
            header_->compression = compressionBitFields;
        }
        // A failed copy releases the half-built section, so no surface is left without its pixels.
        if (!Copy(*src)) {
            Release();
            return 0;
        }
        CopyColorTable(*src);
        colorUsage_ = src->GetColorUsage();
        SyncColorTable();
        return 1;
    }
    // Full-colour pixels have no index to map, and this check fails before any surface is made.
    if (src->BitCount() > 8) {
        LogMessage("DibSection::Create: can't map %d-bit colours to the palette\n",
                   src->BitCount());
        return 0;
    }
    if (!CreateDIBSection(src->Width(), src->AbsHeight(), 8, true, nullptr))
        return 0;
    if (!Copy(*src)) {
        Release();
        return 0;
    }
    // Each colour of the source becomes the palette's nearest entry.
    const Palette& palette = XPalette::AppPalette();
    RgbQuad table[256] = {};
    int n = std::min(src->GetColorTable(table), src->ColorCount());
    uint8_t map[256];
    // Source colour i becomes the nearest application palette index. Indices past the table's n
    // entries stay as they are, and RemapIndices rewrites every pixel through this map.
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(
            i < n ? palette.NearestIndex(Rgb(table[i].red, table[i].green, table[i].blue)) : i);
    RemapIndices(map);
    palette_ = &palette;
    SyncColorTable();
    return 1;
}

// Wraps the caller's header and pixels in a temporary Dib and copies them into a new surface. A
// null header returns 0 with this section already released.
int DibSection::Attach(BitmapInfoHeader* header, uint8_t* bits) {
    Release();
    if (!header)
        return 0;
    RefPtr<Dib> temp = new Dib;
    temp->Attach(header, bits);
    return Create(*temp, false);
}

// Loads the resource into a temporary Dib and converts it; mapToPalette is applied only in Create.
int DibSection::LoadResource(const std::string& name, bool mapToPalette) {
    Release();
    RefPtr<Dib> temp = new Dib;
    if (!temp->LoadResource(name, false))
        return 0;
    return Create(*temp, mapToPalette);
}

// The plain Dib reads the file; a failed read returns 0 with this section released.
int DibSection::Load(File& file) {
    Release();
    RefPtr<Dib> temp = new Dib;
    if (!temp->Load(file))
        return 0;
    return Create(*temp, false);
}

int DibSection::LoadFromFile(const std::string& path) {
    Release();
    RefPtr<Dib> temp = new Dib;
    if (!temp->LoadFromFile(path))
        return 0;
    return Create(*temp, false);
}

// Updates the image's table through the base class, then pushes it to the surface. A surface that
// sets fewer entries is only logged; the call still returns 1.
int DibSection::SetColorRamp(int count, ColorRef from, ColorRef to) {
    if (!Dib::SetColorRamp(count, from, to))
        return 0;
    int set = SyncColorTable();
    if (set != ColorCount())
        LogMessage("DibSection::SetColorTable returned %d\n", set);
    return 1;
}

// Same order as SetColorRamp: base table first, then the surface's copy.
int DibSection::SetColorCube() {
    if (!Dib::SetColorCube())
        return 0;
    int set = SyncColorTable();
    if (set != ColorCount())
        LogMessage("DibSection::SetColorTable returned %d\n", set);
    return 1;
}

// From another section, the base state, surface and palette move over and the other section loses
// its palette. A plain image is copied into a new surface and then released.
void DibSection::TakeOver(Dib& other) {
    if (&other == this)
        return;
    if (auto* section = DynamicCast<DibSection>(&other)) {
        Release();
        MoveFrom(other);
        surface_ = std::move(section->surface_);
        palette_ = section->palette_;
        section->palette_ = nullptr;
        return;
    }
    // A plain image gets a surface of its own.
    Release();
    Create(other, false);
    other.Release();
}

// Stores as a plain Dib. Loading reads into a temporary Dib; an empty result leaves this section
// released, and a surface that cannot be made throws ArchiveException.
void DibSection::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        Dib::Serialize(ar);
        return;
    }
    RefPtr<Dib> temp = new Dib;
    temp->Serialize(ar);
    Release();
    if (temp->IsEmpty())
        return;
    if (!Create(*temp, false))
        throw ArchiveException(ArchiveException::generic, "bitmap: can't create the surface");
}

} // namespace orvik
