/*
 * Keeps a device-independent bitmap as a header block (the 40-byte header, then a colour table or
 * three masks) plus pixel rows, and can also treat run-length-coded and preview images. The object
 * either owns that memory, allocated here and freed by Release according to ownsHeader_ and
 * ownsBits_, or borrows it through Attach. Every creation path calls Release first and checks the
 * header with CheckHeader before allocating, so a failure leaves the object empty. Size helpers
 * derive row stride, image size and header size, and the colour-table, remapping, copying and
 * drawing methods all rely on those figures. Drawing goes through DrawContext, with formats the
 * drawing layer cannot read converted to 24-bit first.
 */
#include "imaging/Dib.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "imaging/DibRows.h"
#include "imaging/DibSection.h"
#include "imaging/XPalette.h"
#include "platform/gdi/DrawContext.h"
#include "platform/gdi/DrawingSurface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvik {

// Registers Dib for serialisation with RefObject as its base and schema 1 marked versionable.
ORVIK_IMPLEMENT_SERIAL(Dib, RefObject, kVersionableSchema | 1)

// The header block starts with the 40-byte header exactly as stored.
static_assert(sizeof(BitmapInfoHeader) == 40);

namespace {

// Bits per row are rounded up to whole bytes, then up to a multiple of 4: width 3 at 24 bits is 72
// bits, which is 9 bytes, padded to 12.
int64_t RowBytes(int64_t width, int bitCount) {
    return ((width * bitCount + 7) / 8 + 3) & ~3;
}

// The value is widened to 64 bits before negation, so INT32_MIN gives 2147483648 instead of
// overflowing.
int64_t AbsOf(int32_t v) {
    return v < 0 ? -static_cast<int64_t>(v) : v;
}

// These are the three preview compression codes, which CheckHeader accepts on their stored image
// size alone.
bool IsPreviewCode(uint32_t compression) {
    return compression == Dib::kYvu9 || compression == Dib::kPcle || compression == Dib::kNbxl;
}

} // namespace

// A nonzero clrUsed wins, clamped to 256. Otherwise the count follows the depth, so 16, 24 and
// 32-bit headers with clrUsed 0 get no table.
int Dib::ColorCountOf(const BitmapInfoHeader& h) {
    if (h.clrUsed != 0)
        return static_cast<int>(std::min<uint32_t>(h.clrUsed, 256));
    return h.bitCount == 1 ? 2 : h.bitCount == 4 ? 16 : h.bitCount == 8 ? 256 : 0;
}

// The result is 40 plus 4 per colour plus 12 for masks. An 8-bit header with clrUsed 0 gives 40 +
// 1024 = 1064, and a 16-bit bit-field header gives 52.
int Dib::HeaderSizeOf(const BitmapInfoHeader& h) {
    return 40 + 4 * ColorCountOf(h) + (h.compression == compressionBitFields ? 12 : 0);
}

// A stored size wins. Otherwise the size is rows times stride, with a negative width counted as 0,
// and any result past UINT32_MAX is reported as 0. For example, 3 by 2 pixels at 24 bits gives 2 ×
// 12 = 24.
uint32_t Dib::ImageSizeOf(const BitmapInfoHeader& h) {
    if (h.sizeImage != 0)
        return h.sizeImage;
    int64_t line = RowBytes(h.width < 0 ? 0 : h.width, h.bitCount);
    uint64_t n = static_cast<uint64_t>(AbsOf(h.height)) * static_cast<uint64_t>(line);
    return n > UINT32_MAX ? 0 : static_cast<uint32_t>(n);
}

Dib::Dib() = default;

// Frees whatever the object owns. The qualified call makes Dib's own Release run.
Dib::~Dib() {
    Dib::Release();
}

void Dib::SetResourceLibraries(const ResourceLibraries* libraries) {
    // The libraries are kept process-wide in the shared services, and LoadResource reads them
    // again on each load without a palette.
    TheServices().pictureResources.store(libraries);
}

const ResourceLibraries* Dib::GetResourceLibraries() {
    return TheServices().pictureResources.load();
}

// ---------------------------------------------------------------------------
// Derived quantities

int Dib::AbsHeight() const {
    // INT32_MIN has no positive int, so it reads as 0 rather than overflowing on negation. A
    // negative height marks top-down rows.
    if (!header_ || header_->height == INT32_MIN)
        return 0;
    return header_->height < 0 ? -header_->height : header_->height;
}

bool Dib::IsUncompressed() const {
    return header_ &&
           (header_->compression == compressionRgb || header_->compression == compressionBitFields);
}

bool Dib::IsRunLengthCoded() const {
    return header_ &&
           (header_->compression == compressionRle8 || header_->compression == compressionRle4);
}

int Dib::ColorCount() const {
    return header_ ? ColorCountOf(*header_) : 0;
}

// Gives bytes per pixel for addressing. At 1 and 4 bits it reports 1, and unknown depths are
// logged and also give 1.
int Dib::PixelSize() const {
    switch (BitCount()) {
    case 1:
    case 4:
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        LogMessage("Dib::PixelSize: unexpected biBitCount\n");
        return 1;
    }
}

// Only uncompressed formats have a computed stride, which becomes 0 past INT32_MAX. The two
// preview codes give a fixed stride, and run-length or other codes log and give 0.
int Dib::LineSize() const {
    if (!header_)
        return 0;
    uint32_t c = header_->compression;
    if (c == compressionRgb || c == compressionBitFields) {
        int64_t n = RowBytes(header_->width < 0 ? 0 : header_->width, header_->bitCount);
        return n > INT32_MAX ? 0 : static_cast<int>(n);
    }
    if (c == kPcle || c == kNbxl)
        return 105;
    LogMessage("Dib::LineSize, RLE compression\n");
    return 0;
}

uint32_t Dib::ImageSize() const {
    if (!header_)
        return 0;
    if (header_->sizeImage != 0)
        return header_->sizeImage;
    // Run-length images have LineSize 0, so their size must come from sizeImage, which CheckHeader
    // requires for them.
    uint64_t n = static_cast<uint64_t>(AbsHeight()) * static_cast<uint64_t>(LineSize());
    return n > UINT32_MAX ? 0 : static_cast<uint32_t>(n);
}

int Dib::HeaderSize() const {
    if (!header_)
        return 0;
    // This is the same formula as HeaderSizeOf, applied to the held header.
    return 40 + 4 * ColorCount() + (header_->compression == compressionBitFields ? 12 : 0);
}

RgbQuad* Dib::ColorTable() const {
    // The table starts right after the 40-byte header. In a bit-field image the same bytes are the
    // masks that Masks returns.
    return header_ ? reinterpret_cast<RgbQuad*>(reinterpret_cast<uint8_t*>(header_) + 40) : nullptr;
}

const uint32_t* Dib::Masks() const {
    if (!header_ || header_->compression != compressionBitFields)
        return nullptr;
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(header_) + 40);
}

// Plain 16-bit RGB is 5-5-5. Bit fields must match one of two mask sets exactly, and anything else
// is layoutInvalid.
Dib::Layout16 Dib::Get16BitLayout() const {
    if (!header_ || header_->bitCount != 16)
        return layoutInvalid;
    if (header_->compression == compressionRgb)
        return layout555;
    if (header_->compression != compressionBitFields)
        return layoutInvalid;
    // The masks follow the header; images made elsewhere may also count them
    // as three colour-table entries.
    int n = ColorCount();
    // A count of 3 means clrUsed counts the masks as entries. Any other nonzero count means the
    // header block does not have the masks-only layout.
    if (n != 0 && n != 3)
        return layoutInvalid;
    const uint32_t* m = Masks();
    if (m[0] == 0x7c00 && m[1] == 0x3e0 && m[2] == 0x1f)
        return layout555;
    if (m[0] == 0xf800 && m[1] == 0x7e0 && m[2] == 0x1f)
        return layout565;
    return layoutInvalid;
}

bool Dib::CheckHeader(const BitmapInfoHeader& h, std::string* why) {
    // On failure the reason goes into why when why is given, and the method returns false.
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (h.width <= 0 || h.width > kMaxDimension)
        return fail("width out of range");
    if (h.height == 0 || h.height < -kMaxDimension || h.height > kMaxDimension)
        return fail("height out of range");
    if (h.clrUsed > 256)
        return fail("more than 256 colours");
    // Preview codes skip every bit-count check and need only a stored size within kMaxImageBytes.
    if (IsPreviewCode(h.compression)) {
        if (h.sizeImage == 0 || h.sizeImage > kMaxImageBytes)
            return fail("bad preview image size");
        return true;
    }
    switch (h.compression) {
    case compressionRgb:
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
            h.bitCount != 24 && h.bitCount != 32)
            return fail("unsupported bit count");
        break;
    case compressionRle8:
    case compressionRle4:
        if (h.bitCount != (h.compression == compressionRle8 ? 8 : 4))
            return fail("run-length coding does not match the bit count");
        // Run-length rows are accepted only bottom-up, so a negative height fails here.
        if (h.height < 0)
            return fail("run-length coded rows must be stored bottom-up");
        if (h.sizeImage == 0 || h.sizeImage > kMaxImageBytes)
            return fail("bad run-length data size");
        return true;
    case compressionBitFields:
        if (h.bitCount != 16 && h.bitCount != 32)
            return fail("bit fields need 16 or 32 bits");
        break;
    default:
        return fail("unsupported compression");
    }
    // The sum is done in 64 bits so the product cannot wrap. Width 1000 at 24 bits has a stride of
    // 3000, and height -500 then needs 1,500,000 bytes.
    uint64_t need =
        static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height) *
        static_cast<uint64_t>(RowBytes(h.width, h.bitCount));
    if (need > kMaxImageBytes)
        return fail("image too large");
    // A sizeImage of 0 passes, because the creators compute the size themselves.
    if (h.sizeImage != 0 && h.sizeImage < need)
        return fail("image size smaller than its rows");
    return true;
}

// ---------------------------------------------------------------------------
// Creation and lifetime

int Dib::CreatePreviewFormat(uint32_t fourcc) {
    // The header is fixed at 160 by 120. An unknown code returns 0 before CreateFromHeader, so the
    // current image stays.
    BitmapInfoHeader h;
    h.width = 160;
    h.height = 120;
    h.planes = 1;
    h.compression = fourcc;
    if (fourcc == kYvu9) {
        h.bitCount = 9;
        h.sizeImage = 21600;
    } else if (fourcc == kPcle) {
        h.bitCount = 24;
        h.sizeImage = 12600;
    } else if (fourcc == kNbxl) {
        h.bitCount = 24;
        h.sizeImage = 6300;
    } else {
        return 0;
    }
    return CreateFromHeader(h);
}

int Dib::CreateFromHeader(const BitmapInfoHeader& header) {
    // Release comes first, so any failure below leaves the object empty.
    Release();
    std::string why;
    if (!CheckHeader(header, &why)) {
        LogMessage("Dib::CreateFromHeader: %s\n", why.c_str());
        return 0;
    }
    // The header block keeps room for the colour table its header implies
    // (cleared), so every later use of the table stays inside the block; the
    // pixels get the size the rows need even when the header's image size
    // is 0, as it may be for uncompressed images.
    BitmapInfoHeader h = header;
    // The size is forced to 40 because only 40 bytes are copied and ColorTable assumes the table
    // starts at 40.
    h.size = 40;
    size_t headerBytes = static_cast<size_t>(HeaderSizeOf(h));
    uint32_t imageBytes = ImageSizeOf(h);
    // The header block and the pixels are separate allocations, and both are owned. The pixel
    // buffer asks for at least one byte.
    auto* block = static_cast<uint8_t*>(std::calloc(1, headerBytes));
    auto* pixels = static_cast<uint8_t*>(std::calloc(1, std::max<uint32_t>(imageBytes, 1)));
    if (!block || !pixels) {
        std::free(block);
        std::free(pixels);
        LogMessage("Dib::CreateFromHeader: malloc failed\n");
        return 0;
    }
    // Only the header is copied, so the zeroed rest of the block leaves the colour table or masks
    // cleared.
    std::memcpy(block, &h, 40);
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    bits_ = pixels;
    ownsHeader_ = 1;
    ownsBits_ = 1;
    return 1;
}

// Attached memory is borrowed: the ownership flags stay 0 from Release, so Release never frees it
// and the caller must keep it alive. With no bits given, the pixels are taken to follow the header
// block directly.
int Dib::Attach(BitmapInfoHeader* header, uint8_t* bits) {
    Release();
    if (!header)
        return 0;
    header_ = header;
    bits_ = bits ? bits : reinterpret_cast<uint8_t*>(header) + HeaderSize();
    return 1;
}

// Builds one zeroed block holding the header, the table and the pixels. With usePaletteIndices at
// 8 bits or fewer, the table holds 16-bit indices and colorUsage_ becomes paletteIndices.
int Dib::Create(int width, int height, int bitCount, bool usePaletteIndices) {
    Release();
    BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = static_cast<uint16_t>(bitCount);
    h.compression = compressionRgb;
    std::string why;
    // The range test runs before CheckHeader because the uint16 cast above would wrap: 65560 would
    // otherwise be checked as 24.
    if (bitCount < 0 || bitCount > 32 || !CheckHeader(h, &why)) {
        LogMessage("Dib::Create: %s\n",
                   bitCount < 0 || bitCount > 32 ? "unsupported bit count" : why.c_str());
        return 0;
    }
    // The size is filled in, so ImageSize and Duplicate later see the real pixel size.
    h.sizeImage = static_cast<uint32_t>(AbsOf(height) * RowBytes(width, bitCount));
    size_t headerBytes = static_cast<size_t>(HeaderSizeOf(h));
    size_t total = headerBytes + h.sizeImage;
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) {
        LogMessage("Dib::Create: malloc failed\n");
        return 0;
    }
    std::memcpy(block, &h, 40);
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    // The pixels follow the header block in the same allocation. Only ownsHeader_ is set, so
    // Release frees that block once.
    bits_ = block + headerBytes;
    ownsHeader_ = 1;
    if (usePaletteIndices && bitCount <= 8) {
        colorUsage_ = paletteIndices;
        // The indices are packed as 16-bit values, so 256 of them fill the first 512 of the
        // table's 1024 bytes.
        auto* indices = reinterpret_cast<uint16_t*>(ColorTable());
        for (int i = 0, n = ColorCount(); i < n; ++i)
            indices[i] = static_cast<uint16_t>(i);
    }
    return 1;
}

int Dib::CreateBitFields(int width, int height, int bitCount, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask) {
    Release();
    if (bitCount != 16 && bitCount != 32) {
        LogMessage("Dib::CreateBitFields: bit fields need 16 or 32 bits\n");
        return 0;
    }
    // Create validates the dimensions. Its block is then replaced by one with room for the masks.
    if (!Create(width, height, bitCount, false))
        return 0;
    // Grow the header block by the masks.
    size_t imageBytes = ImageSize();
    // The 52 bytes are the 40-byte header plus 12 bytes of masks. Create's pixels were all zero,
    // so the zeroed new block needs no copy of them.
    auto* block = static_cast<uint8_t*>(std::calloc(1, 52 + imageBytes));
    if (!block) {
        Release();
        LogMessage("Dib::CreateBitFields: malloc failed\n");
        return 0;
    }
    // The header must be copied before Release frees Create's block. Release also clears the
    // flags, which is why ownsHeader_ is set again afterwards.
    std::memcpy(block, header_, 40);
    Release();
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    // At 16 or 32 bits with clrUsed 0 there are no colours, so HeaderSize gives 52, matching where
    // bits_ points.
    header_->compression = compressionBitFields;
    uint32_t masks[3] = {redMask, greenMask, blueMask};
    std::memcpy(block + 40, masks, 12);
    bits_ = block + 52;
    ownsHeader_ = 1;
    return 1;
}

// Only what the flags mark as owned is freed. In one-block images only ownsHeader_ is set, so the
// shared block is freed once.
void Dib::Release() {
    if (ownsBits_ && bits_)
        std::free(bits_);
    if (ownsHeader_ && header_)
        std::free(header_);
    header_ = nullptr;
    bits_ = nullptr;
    ownsHeader_ = 0;
    ownsBits_ = 0;
    reserved_ = nullptr;
    colorUsage_ = rgbColors;
    reserved2_ = 0;
}

int Dib::Duplicate(const Dib& source) {
    // A copy onto itself returns at once, since Release would destroy the source first.
    if (&source == this)
        return 1;
    Release();
    if (source.IsEmpty())
        return 0;
    size_t headerBytes = static_cast<size_t>(source.HeaderSize());
    size_t imageBytes = source.ImageSize();
    // malloc suffices because both parts are overwritten in full. The copy owns its memory even
    // when the source borrowed its own.
    auto* block = static_cast<uint8_t*>(std::malloc(headerBytes + imageBytes));
    if (!block) {
        LogMessage("Dib::Duplicate: malloc failed\n");
        return 0;
    }
    std::memcpy(block, source.header_, headerBytes);
    std::memcpy(block + headerBytes, source.bits_, imageBytes);
    header_ = reinterpret_cast<BitmapInfoHeader*>(block);
    bits_ = block + headerBytes;
    ownsHeader_ = 1;
    colorUsage_ = source.colorUsage_;
    return 1;
}

void Dib::TakeOver(Dib& other) {
    if (&other == this)
        return;
    Release();
    // Duplicate reads the other image's memory before other.Release frees it.
    if (other.PixelsBelongToSurface()) {
        // The surface stays with its section: take a copy instead of
        // pointers into memory the section frees.
        Duplicate(other);
        other.Release();
        return;
    }
    MoveFrom(other);
}

void Dib::MoveFrom(Dib& other) {
    // Every field moves over and the other object is reset to empty, so only one object frees the
    // memory. This object is not released here, so callers must release it first, as TakeOver
    // does.
    header_ = other.header_;
    bits_ = other.bits_;
    ownsHeader_ = other.ownsHeader_;
    ownsBits_ = other.ownsBits_;
    reserved_ = other.reserved_;
    colorUsage_ = other.colorUsage_;
    reserved2_ = other.reserved2_;
    other.header_ = nullptr;
    other.bits_ = nullptr;
    other.ownsHeader_ = 0;
    other.ownsBits_ = 0;
    other.reserved_ = nullptr;
    other.colorUsage_ = rgbColors;
    other.reserved2_ = 0;
}

// ---------------------------------------------------------------------------
// Resources

int Dib::LoadResource(uint32_t id, bool mapToPalette) {
    char name[16];
    // Numbers take the form "#<id>". Sixteen bytes hold the '#', ten digits and the terminator.
    std::snprintf(name, sizeof name, "#%u", id);
    return LoadResource(std::string(name), mapToPalette);
}

int Dib::LoadResource(const std::string& name, bool mapToPalette) {
    Release();
    // This path loads into a DibSection, then copies into a fresh uncompressed image of the same
    // size and depth, along with its colour table and colour usage.
    if (mapToPalette) {
        RefPtr<DibSection> section = new DibSection;
        if (!section->LoadResource(name, true))
            return 0;
        if (!Create(section->Width(), section->AbsHeight(), section->BitCount(), false))
            return 0;
        if (BitCount() <= 8)
            std::memcpy(ColorTable(), section->ColorTable(), 4 * ColorCount());
        Copy(*section);
        colorUsage_ = section->GetColorUsage();
        return 1;
    }
    const ResourceLibraries* libs = GetResourceLibraries();
    const std::vector<uint8_t>* bytes = nullptr;
    if (libs) {
        // A name counts as numbered only with one to nine digits after '#'. Nine digits stay below
        // the uint32 range, so stoul and the cast cannot overflow.
        bool numbered = name.size() > 1 && name[0] == '#' &&
                        std::all_of(name.begin() + 1, name.end(),
                                    [](char c) { return c >= '0' && c <= '9'; }) &&
                        name.size() <= 10;
        bytes = numbered ? libs->FindBitmap(static_cast<uint32_t>(std::stoul(name.substr(1))))
                         : libs->FindBitmap(name);
    }
    if (!bytes) {
        LogMessage("Dib::LoadResource %s failed\n", name.c_str());
        return 0;
    }
    // A copy, so that drawing into the picture never changes the library's
    // bytes that later loads of the same resource read.
    return LoadPacked(bytes->data(), bytes->size(), 0);
}

// ---------------------------------------------------------------------------
// Pixel access

uint8_t* Dib::PixelAddress(int x, int y) const {
    // Coordinates outside the image, or a missing header or missing pixels, are logged and give
    // null.
    if (!header_ || !bits_ || x < 0 || y < 0 || x >= Width() || y >= AbsHeight()) {
        LogMessage("Dib::PixelAddress invalid pixel\n");
        return nullptr;
    }
    int64_t line = LineSize();
    // Bottom-up images store the last row first, so with height 10, y 0 maps to stored row 9.
    int64_t row = header_->height > 0 ? header_->height - y - 1 : y;
    return bits_ + line * row + static_cast<int64_t>(x) * PixelSize();
}

uint32_t Dib::GetPixel(int x, int y) const {
    const uint8_t* p = PixelAddress(x, y);
    if (!p)
        return 0;
    switch (PixelSize()) {
    case 1:
        return p[0];
    case 2:
        // Two bytes are read low byte first.
        return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3:
        // The first stored byte goes to the high bits, so the bytes 0x10, 0x20, 0x30 read as
        // 0x102030.
        return (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    case 4: {
        uint32_t v;
        // memcpy reads four bytes in native order without needing alignment.
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0;
    }
}

PixelBuffer Dib::Buffer() const {
    PixelBuffer b;
    int bits = BitCount();
    // Pixels are exposed only for uncompressed 8, 24 and 32-bit images. Any other image returns
    // the default, invalid buffer.
    if (!bits_ || !IsUncompressed() || (bits != 8 && bits != 24 && bits != 32))
        return b;
    b.pixels = bits_;
    b.width = Width();
    b.height = AbsHeight();
    b.bitCount = bits;
    b.stride = LineSize();
    b.bottomUp = !IsTopDown();
    // A table of palette indices is not handed over as colours. DrawTop supplies the real colours
    // for such images.
    if (bits == 8 && colorUsage_ == rgbColors) {
        b.colorTable = reinterpret_cast<const uint8_t*>(ColorTable());
        b.colorCount = ColorCount();
    }
    return b;
}

// ---------------------------------------------------------------------------
// Colour tables

int Dib::CopyColorTable(const Dib& source) {
    if (IsEmpty() || source.IsEmpty())
        return 0;
    // The copy covers the smaller of the two counts. The memmove is skipped when both tables are
    // the same memory.
    int n = std::min(ColorCount(), source.ColorCount());
    if (n > 0 && ColorTable() != source.ColorTable())
        std::memmove(ColorTable(), source.ColorTable(), 4 * static_cast<size_t>(n));
    return n;
}

int Dib::GetColorTable(RgbQuad* out) const {
    if (IsEmpty() || !out)
        return 0;
    // With palette indices, out must hold 256 entries. Entries past the palette's size keep
    // RgbQuad's default value.
    if (colorUsage_ == rgbColors) {
        int n = ColorCount();
        std::memcpy(out, ColorTable(), 4 * static_cast<size_t>(n));
        return n;
    }
    // Palette indices: the colours of the application palette (there is no
    // palette-based display whose system palette would take precedence).
    const Palette& palette = XPalette::AppPalette();
    for (int i = 0; i < 256; ++i) {
        RgbQuad q;
        if (i < palette.Size()) {
            q.blue = palette.At(i).blue;
            q.green = palette.At(i).green;
            q.red = palette.At(i).red;
        }
        out[i] = q;
    }
    return 256;
}

bool Dib::IsGreyPalette() const {
    RgbQuad table[256];
    // Each entry is compared with the ramp (i, i, i), up to the own colour count. An image with no
    // table counts as grey.
    int n = GetColorTable(table);
    for (int i = 0; i < std::min(n, ColorCount()); ++i)
        if (table[i].blue != i || table[i].green != i || table[i].red != i)
            return false;
    return true;
}

int Dib::SetColorRamp(int count, ColorRef from, ColorRef to) {
    int colors = ColorCount();
    // The count is clamped to the table size first. Fewer than two entries cannot form a ramp.
    count = std::min(count, colors);
    if (IsEmpty() || count < 2) {
        LogMessage("Dib::SetColorRamp: fewer than 2 colours\n");
        return 0;
    }
    RgbQuad* t = ColorTable();
    auto mix = [&](int i, uint8_t a, uint8_t b) {
        // Linear mixing with truncation: with count 3 from black to white, entry 1 is (0 + 255) /
        // 2 = 127.
        return static_cast<uint8_t>(((count - 1 - i) * a + i * b) / (count - 1));
    };
    for (int i = 0; i < count; ++i) {
        t[i].blue = mix(i, BlueOf(from), BlueOf(to));
        t[i].green = mix(i, GreenOf(from), GreenOf(to));
        t[i].red = mix(i, RedOf(from), RedOf(to));
        t[i].reserved = 0;
    }
    for (int i = count; i < colors; ++i)
        t[i] = RgbQuad{192, 192, 192, 0};
    // The table now holds colours, not palette indices.
    colorUsage_ = rgbColors;
    return 1;
}

// Green takes 8 steps, red 8 and blue 4, which makes 256 entries at index g*32 + r*4 + b. Entry
// 255 (g 7, r 7, b 3) is white, and entries past ColorCount are skipped.
int Dib::SetColorCube() {
    int colors = ColorCount();
    if (IsEmpty() || colors == 0) {
        LogMessage("Dib::SetColorCube: no colour table\n");
        return 0;
    }
    RgbQuad* t = ColorTable();
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 4; ++b) {
                int i = g * 32 + r * 4 + b;
                if (i < colors)
                    t[i] = RgbQuad{static_cast<uint8_t>(b * 255 / 3),
                                   static_cast<uint8_t>(g * 255 / 7),
                                   static_cast<uint8_t>(r * 255 / 7), 0};
            }
    colorUsage_ = rgbColors;
    return 1;
}

// Indices are remapped through map. Values at or above ColorCount are left alone, so map needs
// ColorCount entries.
int Dib::RemapIndices(const uint8_t* map) {
    if (IsEmpty() || !map)
        return 0;
    int colors = ColorCount();
    int bits = BitCount();
    if (GetCompression() == compressionRle8) {
        // Walk the run-length stream and remap only the colour bytes.
        uint8_t* p = bits_;
        uint8_t* end = bits_ + ImageSize();
        // The loop walks run-length pairs. A nonzero count is a run of one value. After a zero
        // count, 0 ends a line, 1 ends the image, 2 is a move with two more bytes, and n ≥ 3
        // starts n literal bytes.
        while (end - p >= 2) {
            uint8_t count = p[0], value = p[1];
            if (count != 0) {
                if (value < colors)
                    p[1] = map[value];
                p += 2;
            } else if (value == 0) {
                p += 2;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                p += 4;
            } else {
                p += 2;
                for (int i = 0; i < value && p < end; ++i, ++p)
                    if (*p < colors)
                        *p = map[*p];
                // Literal runs are padded to an even length, so 0, 3, a, b, c is followed by one
                // pad byte.
                if ((value & 1) && p < end)
                    ++p;
            }
        }
        return 1;
    }
    if (!IsUncompressed() || (bits != 8 && bits != 4)) {
        LogMessage("Dib::RemapIndices invalid bitcount\n");
        return 0;
    }
    DibRows rows(*this);
    int w = Width();
    for (int y = 0; y < rows.count; ++y) {
        uint8_t* r = rows.Row(y);
        if (bits == 8) {
            for (int x = 0; x < w; ++x)
                if (r[x] < colors)
                    r[x] = map[r[x]];
        } else {
            for (int x = 0; x < w; ++x) {
                uint8_t& byte = r[x >> 1];
                // In 4-bit rows the even x sits in the high nibble, so x 0 uses shift 4 and x 1
                // uses shift 0.
                int shift = (x & 1) ? 0 : 4;
                int v = (byte >> shift) & 15;
                if (v < colors)
                    byte = static_cast<uint8_t>((byte & ~(15 << shift)) | ((map[v] & 15) << shift));
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Draws a source rectangle counted from the top.
int DrawTop(const Dib& dib, DrawContext& dc, const Rect& target, const Rect& source) {
    // Buffers the drawing layer cannot read are converted to a 24-bit copy. For 8-bit
    // palette-index images, colours are taken from the application palette into a local table that
    // lives through the blit.
    PixelBuffer buffer = dib.Buffer();
    RgbQuad table[256];
    RefPtr<Dib> temp;
    if (!buffer.IsValid()) {
        // Formats the drawing layer does not read go through true colour.
        temp = new Dib;
        if (!temp->Create(dib.Width(), dib.AbsHeight(), 24) || !temp->Copy(dib))
            return 0;
        buffer = temp->Buffer();
    } else if (buffer.bitCount == 8 && dib.GetColorUsage() == Dib::paletteIndices) {
        buffer.colorCount = dib.GetColorTable(table);
        buffer.colorTable = reinterpret_cast<const uint8_t*>(table);
    }
    // The application palette is selected for the blit, and the previous palette is restored
    // afterwards.
    const Palette* old = dc.SelectPalette(&XPalette::AppPalette());
    bool ok = dc.StretchBlit(target, buffer, source);
    dc.SelectPalette(old);
    return ok ? 1 : 0;
}

// Source rectangles on bottom-up images count from the bottom and are flipped here: with height
// 100, top 10 and bottom 30 become 70 to 90.
Rect FromBottom(const Dib& dib, const Rect& r) {
    if (dib.IsTopDown())
        return r;
    int h = dib.AbsHeight();
    return Rect(r.left, h - r.bottom, r.right, h - r.top);
}

} // namespace

int Dib::Draw(DrawContext& dc, const Rect* targetRect, const Rect* sourceRect) const {
    if (IsEmpty() || !bits_) {
        LogMessage("Dib::Draw no bitmap\n");
        return 0;
    }
    Rect whole(0, 0, Width(), AbsHeight());
    Rect target = targetRect ? *targetRect : whole;
    // Both rectangles default to the whole image. Only the source rectangle is flipped.
    Rect source = sourceRect ? FromBottom(*this, *sourceRect) : whole;
    return DrawTop(*this, dc, target, source);
}

int Dib::DrawTiled(DrawContext& dc, const Rect* rect, const Point* origin) const {
    if (IsEmpty() || !bits_) {
        LogMessage("Dib::DrawTiled no bitmap\n");
        return 0;
    }
    Rect area = rect ? *rect : dc.GetClipBox();
    Point o = origin ? *origin : Point();
    int w = Width(), h = AbsHeight();
    // firstTile finds the largest origin + q*size that is not past start, rounding down for
    // negatives: start -5, origin 0, size 4 gives -8.
    auto firstTile = [](int start, int originAt, int size) {
        int64_t k = (static_cast<int64_t>(start) - originAt);
        int64_t q = k >= 0 ? k / size : -((-k + size - 1) / size);
        return static_cast<int>(originAt + q * size);
    };
    // Each tile is clipped to the area and drawn from its own offset. The first failed draw stops
    // the loop.
    for (int ty = firstTile(area.top, o.y, h); ty < area.bottom; ty += h)
        for (int tx = firstTile(area.left, o.x, w); tx < area.right; tx += w) {
            Rect tile = Rect(tx, ty, tx + w, ty + h).Intersect(area);
            if (tile.IsEmpty())
                continue;
            Rect src = tile.Offset(-tx, -ty);
            if (!DrawTop(*this, dc, tile, src))
                return 0;
        }
    return 1;
}

int Dib::CopyTiled(const Dib& section, const Rect* rect, const Point* origin) {
    if (IsEmpty() || section.IsEmpty()) {
        LogMessage("Dib::CopyTiled no bitmap\n");
        return 0;
    }
    // The area is clipped to this image's bounds, and tiles of the section are copied in with the
    // same alignment rule as DrawTiled.
    Rect area = (rect ? *rect : Rect(0, 0, Width(), AbsHeight()))
                    .Intersect(Rect(0, 0, Width(), AbsHeight()));
    Point o = origin ? *origin : Point();
    int w = section.Width(), h = section.AbsHeight();
    auto firstTile = [](int start, int originAt, int size) {
        int64_t k = (static_cast<int64_t>(start) - originAt);
        int64_t q = k >= 0 ? k / size : -((-k + size - 1) / size);
        return static_cast<int>(originAt + q * size);
    };
    for (int ty = firstTile(area.top, o.y, h); ty < area.bottom; ty += h)
        for (int tx = firstTile(area.left, o.x, w); tx < area.right; tx += w) {
            Rect tile = Rect(tx, ty, tx + w, ty + h).Intersect(area);
            if (tile.IsEmpty())
                continue;
            Point from(tile.left - tx, tile.top - ty);
            if (!Copy(section, &tile, &from))
                return 0;
        }
    return 1;
}

std::unique_ptr<DrawingSurface> Dib::ToBitmap(DrawContext* dc) const {
    (void)dc;
    if (IsEmpty() || !bits_) {
        LogMessage("Dib::ToBitmap no bitmap\n");
        return nullptr;
    }
    auto surface = std::make_unique<DrawingSurface>();
    // The dc argument is unused. The picture is drawn into a new 32-bit surface through a local
    // context.
    if (!surface->Create(Width(), AbsHeight(), 32)) {
        LogMessage("Dib::ToBitmap: can't create bitmap\n");
        return nullptr;
    }
    DrawContext local;
    local.SelectSurface(surface.get());
    Rect whole(0, 0, Width(), AbsHeight());
    if (!DrawTop(*this, local, whole, whole))
        return nullptr;
    return surface;
}

int Dib::CreateFromBitmap(const DrawingSurface& bitmap, DrawContext* dc) {
    (void)dc;
    Release();
    PixelBuffer src = bitmap.Buffer();
    if (!src.IsValid()) {
        LogMessage("Dib::CreateFromBitmap: unsupported bitmap\n");
        return 0;
    }
    // Planes 1 and the bitmap's own depth.
    BitmapInfoHeader h;
    h.width = src.width;
    h.height = src.height;
    h.bitCount = static_cast<uint16_t>(src.bitCount);
    std::string why;
    if (!CheckHeader(h, &why)) {
        LogMessage("Dib::CreateFromBitmap: %s\n", why.c_str());
        return 0;
    }
    if (!Create(src.width, src.height, src.bitCount, false)) {
        LogMessage("Dib::CreateFromBitmap #1: malloc failed\n");
        return 0;
    }
    // Only 8-bit sources bring a colour table, and the copy covers the smaller of the two counts.
    if (src.bitCount == 8 && src.colorTable)
        std::memcpy(ColorTable(), src.colorTable, 4 * std::min(src.colorCount, ColorCount()));
    DibRows rows(*this);
    // Rows are copied without their padding. bitCount / 8 gives 1, 3 or 4 bytes per pixel for the
    // depths a valid buffer has.
    size_t bytes = static_cast<size_t>(src.width) * (src.bitCount / 8);
    for (int y = 0; y < rows.count; ++y)
        std::memcpy(rows.Row(y), src.Row(y), bytes);
    return 1;
}

} // namespace orvik
