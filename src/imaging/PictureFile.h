#pragma once

#include "base/RefPtr.h"
#include "imaging/Dib.h"

#include <string>
#include <vector>

namespace orvik {

// What a picture file was found to be.
struct PictureFacts {
    std::string kind; // "BMP", "JPEG", "PNG", "WebP", "GIF" or "TIFF"
    int width = 0;    // the upright picture's size
    int height = 0;
    int orientation = 1;       // the EXIF orientation turned by (1: none)
    bool transparency = false; // loaded as 32 bits with its alpha
};

// Loads the picture of any still picture file the system reads: a bitmap
// file through the Dib's own reader, the other kinds (JPEG, PNG, WebP, GIF,
// TIFF) through libavcodec's image decoders, a JPEG turned upright by its
// EXIF orientation. The picture is 24-bit, or 32-bit when it has
// transparency (B, G, R multiplied by alpha, and alpha, as the system's
// titles are); a bitmap file keeps its own depth. 0 with `why` for
// the user: "not a picture (...)", "JPEG data damaged"; a refused file of
// a kind of picture still has its kind in `facts`.
int LoadPictureFile(Dib& out, const std::string& path, std::string* why = nullptr,
                    PictureFacts* facts = nullptr);

// The extensions (lower case, with the dot) of the picture files read.
const std::vector<std::string>& PictureFileExtensions();

// `picture` (24 or 32 bits, 1 to 32767 pixels each way) turned by an EXIF
// orientation (1 to 8); null for another value.
RefPtr<Dib> OrientPicture(const Dib& picture, int orientation);

// Where a picture of w x h pixels lies when fitted into a frame of
// width x height whose pixels are `pixelAspect` times as wide as they are
// tall: as large as fits with its shape kept, centred (left and top
// rounded down).
Rect FittedRect(int w, int h, int width, int height, double pixelAspect);

// `picture` (24 or 32 bits) scaled into FittedRect of a new width x height
// picture of `bits` (24 or 32) and the rest black: opaque black around an
// opaque picture, clear around one with transparency at 32 bits. A 32-bit
// picture wanted at 24 bits loses its alpha: its premultiplied colour is
// the picture laid on black.
RefPtr<Dib> FitPicture(const Dib& picture, int width, int height, int bits, double pixelAspect);

// Whether a 32-bit picture's fourth bytes say anything: some below 255 and
// not all 0 (bitmap writers leave that byte 0 in pictures without any).
bool HasTransparency(const Dib& picture);

} // namespace orvik
