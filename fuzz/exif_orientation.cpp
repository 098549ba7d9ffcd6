// Reads arbitrary bytes as the start of a JPEG file for its EXIF
// orientation, and as a TIFF structure alone; turns a small picture by what
// was found.
#include "imaging/Dib.h"
#include "imaging/ExifOrientation.h"
#include "imaging/PictureFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvik;
    const int fromJpeg = JpegExifOrientation(data, size);
    const int fromTiff = TiffOrientation(data, size);
    for (int orientation : {fromJpeg, fromTiff}) {
        if (orientation < 0 || orientation > 8)
            __builtin_trap();
        RefPtr<Dib> picture = new Dib;
        if (orientation > 0 && picture->Create(3, 2, 24)) {
            RefPtr<Dib> turned = OrientPicture(*picture, orientation);
            if (!turned || turned->Width() != (orientation >= 5 ? 2 : 3))
                __builtin_trap();
        }
    }
    return 0;
}
