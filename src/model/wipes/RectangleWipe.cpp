#include "model/wipes/RectangleWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(RectangleWipe, Wipe, kVersionableSchema | 1)

void RectangleWipe::OwnFields(FieldVisitor& v) {
    v.Field("startLeft", startLeft_, ClampStart);
    v.Field("startTop", startTop_, ClampStart);
    v.Field("startRight", startRight_, ClampStart);
    v.Field("startBottom", startBottom_, ClampStart);
    v.Field("closing", closing_);
    v.Field("code", code_);
}

// Rings from the start rectangle out to the frame, one per step: ring k
// (R_k without R_(k-1)) takes 255 - k when opening and k when closing.
int RectangleWipe::CreateAlphaDib(Dib& image) {
    const int W = image.Width(), H = image.AbsHeight();
    const Rect S(startLeft_ * W / 1000, startTop_ * H / 1000, startRight_ * W / 1000,
                 startBottom_ * H / 1000);
    const Rect F(0, 0, W, H);
    const int steps = noZero_ ? 254 : 255;
    // Closing rings of a wipe that must not reach 0 take two steps each.
    const int advance = (closing_ && noZero_) ? 2 : 1;
    auto side = [steps](int s, int f, int k) { return s + (f - s) * k / steps; };
    Rect previous = S;
    for (int k = 0; k <= steps; k += advance) {
        Rect ring(side(S.left, F.left, k), side(S.top, F.top, k), side(S.right, F.right, k),
                  side(S.bottom, F.bottom, k));
        image.FillOutside(static_cast<uint32_t>(closing_ ? k : 255 - k), &ring, &previous);
        previous = ring;
    }
    return 1;
}

} // namespace orvik
