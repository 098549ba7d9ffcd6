#include "media/DibSectionLoad.h"

#include "base/DiagnosticsLog.h"
#include "imaging/DibSection.h"
#include "media/MediaFile.h"

namespace orvik {

int LoadFromMediaFile(DibSection& section, MediaFile& mediaFile, int64_t frame, const Rect& rect) {
    section.Release();
    if (rect.IsEmpty() ||
        !section.CreateDIBSection(rect.Width(), rect.Height(), 24, false, nullptr)) {
        LogMessage("DibSection::LoadFromMediaFile can't allocate storage\n");
        return 0;
    }
    // The reader decodes the frame at the surface's size straight into the
    // surface's rows (bottom-up, 24 bits, as the header says).
    RefPtr<Dib> drawn = mediaFile.GetFrame(frame, section.Header(), section.Bits());
    if (!drawn || drawn->Bits() != section.Bits()) {
        LogMessage("DibSection::LoadFromMediaFile: can't get frame %lld of %s\n",
                   static_cast<long long>(frame), mediaFile.GetFileName().c_str());
        section.Release();
        return 0;
    }
    return 1;
}

} // namespace orvik
