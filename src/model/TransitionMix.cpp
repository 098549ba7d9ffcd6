// Transition: mixing two pictures, field by field.
#include "model/Transition.h"

#include "base/DiagnosticsLog.h"
#include "imaging/Dib.h"
#include "imaging/TransitionEffects.h"
#include "model/Clip.h"

#include <algorithm>
#include <utility>

namespace orvik {

namespace {

using FX = TransitionEffects;

// A picture the effects may read directly has the target's width, absolute height and bit depth,
// is uncompressed and has pixel bits. Heights are compared through AbsHeight, so the sign of the
// height plays no part.
bool SameShape(const Dib& p, const Dib& target) {
    return p.Width() == target.Width() && p.AbsHeight() == target.AbsHeight() &&
           p.BitCount() == target.BitCount() && p.IsUncompressed() && p.Bits() != nullptr;
}

// The picture as the effects read it: itself when it has the target's size
// and depth, else a copy of the target's shape with the picture in its
// top-left corner (clipped, depth converted) and black around it. Null when
// the picture cannot be converted; the effect then treats it as missing.
Dib* Conform(Dib* picture, const Dib& target, RefPtr<Dib>& holder) {
    // The target itself and already matching pictures pass through unchanged, and holder is left
    // untouched; a null picture stays null.
    if (!picture || picture == &target || SameShape(*picture, target))
        return picture;
    // The copy is owned by holder, which the caller keeps alive for the whole mix; the returned
    // raw pointer is good only as long as holder is.
    holder = new Dib;
    const int w = target.Width(), h = target.AbsHeight(), bits = target.BitCount();
    if (picture->IsEmpty() || !holder->Create(w, h, bits)) {
        LogMessage("Transition::Mix: cannot convert a picture to the target's format\n");
        holder = nullptr;
        return nullptr;
    }
    // A palette copy takes the target's colour table, so its indices mean the same colours as the
    // target's.
    if (bits <= 8)
        holder->CopyColorTable(target);
    // The whole copy is cleared to zero first, which gives the black margins around the picture.
    holder->Set(0);
    // Example: a 24-bit 320x240 picture for a 32-bit 640x480 target gets its top-left 320x240 set
    // to 0xFF000000 before the copy, while the rest stays 0.
    if (bits == 32 && picture->BitCount() != 32) {
        // Converted pixels are opaque; the margins stay transparent black.
        Rect covered(0, 0, std::min(w, picture->Width()), std::min(h, picture->AbsHeight()));
        holder->Set(0xFF000000u, &covered);
    }
    // On failure the half-made copy is released and null is returned, so the effect treats the
    // picture as missing.
    if (!holder->Copy(*picture)) {
        LogMessage("Transition::Mix: cannot convert a picture to the target's format\n");
        holder = nullptr;
        return nullptr;
    }
    return holder.get();
}

} // namespace

// Swaps each directional kind with the one that runs the opposite way: right and left, bottom and
// top, and each corner with the diagonally opposite one. Cut, dissolve, fade, wipe and any unknown
// value map to themselves.
int32_t Transition::MirrorKind(int32_t kind) {
    switch (kind) {
    case effectSlideFromRight:
        return effectSlideFromLeft;
    case effectSlideFromLeft:
        return effectSlideFromRight;
    case effectSlideFromBottom:
        return effectSlideFromTop;
    case effectSlideFromTop:
        return effectSlideFromBottom;
    case effectCornerBottomRight:
        return effectCornerTopLeft;
    case effectCornerTopLeft:
        return effectCornerBottomRight;
    case effectCornerBottomLeft:
        return effectCornerTopRight;
    case effectCornerTopRight:
        return effectCornerBottomLeft;
    case effectPushLeft:
        return effectPushRight;
    case effectPushRight:
        return effectPushLeft;
    case effectPushUp:
        return effectPushDown;
    case effectPushDown:
        return effectPushUp;
    case effectEdgeFromRight:
        return effectEdgeFromLeft;
    case effectEdgeFromLeft:
        return effectEdgeFromRight;
    case effectEdgeFromBottom:
        return effectEdgeFromTop;
    case effectEdgeFromTop:
        return effectEdgeFromBottom;
    default:
        return kind;
    }
}

// The base transition has no pattern, so a wipe pass on it finds none and fails unless a derived
// class supplies one.
RefPtr<Dib> Transition::MakePattern(int, int, double) {
    return nullptr;
}

// MakePattern is handed to the cache as the maker; ClearPattern discards what the cache holds.
RefPtr<Dib> Transition::GetPattern(int width, int height, double scale) {
    return patternCache_.Get(width, height, scale,
                             [this](int w, int h, double s) { return MakePattern(w, h, s); });
}

// Only a missing clip or an empty target fails up front. An unknown field mode returns success and
// leaves the target untouched.
int Transition::Mix(const Clip* clip, Dib* target, Dib* a, Dib* b, int fieldMode, double p1,
                    double p2) {
    if (!clip || !target || target->IsEmpty()) {
        LogMessage("Transition::Mix: no clip or target\n");
        return 0;
    }
    if (fieldMode != wholeFrames && fieldMode != upperFieldFirst && fieldMode != lowerFieldFirst)
        return 1;
    // heldA and heldB own any converted copies and must outlive every pass, because after Conform
    // a and b may point into them.
    RefPtr<Dib> heldA, heldB;
    a = Conform(a, *target, heldA);
    b = Conform(b, *target, heldB);
    switch (fieldMode) {
    case wholeFrames:
        // Whole frames run one pass (field 0) at the mean progress of the two fields: p1 0.4 and
        // p2 0.5 give a single pass at 0.45.
        return EffectPass(clip, target, a, b, 0, (p1 + p2) / 2);
    case upperFieldFirst:
        // The passes are joined with & rather than &&, so the second field is still drawn when the
        // first fails; the result is 1 only when both succeed.
        return EffectPass(clip, target, a, b, 1, p1) & EffectPass(clip, target, a, b, 2, p2);
    default:
        // Lower field first: field 2 is drawn at p1 and field 1 at p2.
        return EffectPass(clip, target, a, b, 2, p1) & EffectPass(clip, target, a, b, 1, p2);
    }
}

// One pass of the clip's effect at progress p over field f (0 for the whole frame, 1 or 2 for a
// single field). Either a or b may be null; a missing picture turns into black or into a fade of
// the other one.
int Transition::EffectPass(const Clip* clip, Dib* target, Dib* a, Dib* b, int f, double p) {
    int32_t kind = effect_;
    // A fade is never mirrored. A fade-in brings b up from black as p grows, and a fade-out takes
    // a down to black. Otherwise the fade runs through black: a fades over the first half and b
    // over the second.
    if (kind == effectFade) {
        if (clip->IsFadeIn()) {
            if (!b)
                return FX::FillBlack(*target, f);
            if (target != b && !FX::DibCopy(*b, *target, f))
                return 0;
            return FX::Fade(*target, f, p);
        }
        if (clip->IsFadeOut()) {
            if (!a)
                return FX::FillBlack(*target, f);
            if (target != a && !FX::DibCopy(*a, *target, f))
                return 0;
            return FX::Fade(*target, f, 1 - p);
        }
        // Example: at p 0.75 b is copied and faded with 0.5, and at p 0.25 a is faded with 0.5. At
        // exactly 0.5 either picture missing gives black.
        if ((p <= 0.5 && !a) || (p >= 0.5 && !b))
            return FX::FillBlack(*target, f);
        if (p > 0.5) {
            if (target != b && !FX::DibCopy(*b, *target, f))
                return 0;
            return FX::Fade(*target, f, (p - 0.5) * 2);
        }
        if (target != a && !FX::DibCopy(*a, *target, f))
            return 0;
        return FX::Fade(*target, f, 1 - 2 * p);
    }
    // A transition at the end of the clip runs backwards, with the mirrored kind, reversed
    // progress and swapped pictures. The kinds below therefore treat b as the picture that grows
    // with p.
    if (clip->IsTransitionAtEnd()) {
        kind = MirrorKind(kind);
        p = 1 - p;
        std::swap(a, b);
    }
    // Only track 0 counts as the main track, and slides and corners read the incoming picture from
    // other offsets on it.
    const bool mainTrack = clip->GetTrack() == 0;
    switch (kind) {
    case effectCut:
        return 1;
    // With both pictures, b's field is laid down first and a is dissolved over it with weight 1 -
    // p. When the target is a, b is dissolved in with weight p instead, so the target is never
    // overwritten before it is read.
    case effectDissolve:
        if (b) {
            if (!a) {
                if (target != b && !FX::DibCopy(*b, *target, f))
                    return 0;
                return FX::Fade(*target, f, p);
            }
            if (target == b)
                return FX::DibDissolve(*a, *target, f, 1 - p);
            if (target == a)
                return FX::DibDissolve(*b, *target, f, p);
            if (!FX::DibCopy(*b, *target, f))
                return 0;
            return FX::DibDissolve(*a, *target, f, 1 - p);
        }
        if (a) {
            if (target != a && !FX::DibCopy(*a, *target, f))
                return 0;
            return FX::Fade(*target, f, 1 - p);
        }
        return FX::FillBlack(*target, f);
    case effectWipe:
        return WipePass(clip, target, a, b, f, p);
    case effectCornerBottomRight:
    case effectCornerBottomLeft:
    case effectCornerTopRight:
    case effectCornerTopLeft:
        return CornerCopy(kind, mainTrack, target, a, b, f, p);
    // Slides, pushes and edges (kinds 4 to 7 and 12 to 19) split the picture into two regions.
    // Corners were taken above, so any other value is unknown and fails.
    default:
        if (kind >= effectSlideFromRight && kind < effectKindCount)
            return TwoRegionCopy(kind, mainTrack, target, a, b, f, p);
        LogMessage("Transition::Mix:: unknown effect\n");
        return 0;
    }
}

// Example: a slide from the right on the main track, 640 wide, at p 0.25. It is horizontal and
// far, so c = 640 * 0.75 = 480. a fills x 0..480 and is read from x 160, and b fills 480..640 and
// is read from x 480.
int Transition::TwoRegionCopy(int32_t kind, bool mainTrack, Dib* target, Dib* a, Dib* b, int f,
                              double p) {
    const int W = target->Width(), H = target->AbsHeight();
    p = std::clamp(p, 0.0, 1.0);
    // The split: from the right or bottom edge for kinds that bring B in
    // from there, from the left or top for the others.
    const bool horizontal = kind == effectSlideFromRight || kind == effectSlideFromLeft ||
                            kind == effectPushLeft || kind == effectPushRight ||
                            kind == effectEdgeFromRight || kind == effectEdgeFromLeft;
    const bool fromFar = kind == effectSlideFromRight || kind == effectSlideFromBottom ||
                         kind == effectPushLeft || kind == effectPushUp ||
                         kind == effectEdgeFromRight || kind == effectEdgeFromBottom;
    const int size = horizontal ? W : H;
    // The split position is truncated toward zero, so p 0 and p 1 put it exactly at an edge.
    const int c = static_cast<int>(size * (fromFar ? 1 - p : p));

    Rect aRect, bRect;
    Point aFrom, bFrom;
    // Regions: a before the split for the far kinds, after it for the near
    // ones; the points are where each region's picture is read from.
    auto split = [&](int lo, int hi, bool first) {
        return horizontal ? (first ? Rect(0, 0, lo, H) : Rect(lo, 0, hi, H))
                          : (first ? Rect(0, 0, W, lo) : Rect(0, lo, W, hi));
    };
    auto at = [&](int v) { return horizontal ? Point(v, 0) : Point(0, v); };
    if (fromFar) {
        aRect = split(c, size, true);
        bRect = split(c, size, false);
    } else {
        aRect = split(c, size, false);
        bRect = split(c, size, true);
    }
    switch (kind) {
    case effectSlideFromRight:
    case effectSlideFromBottom:
        aFrom = mainTrack ? at(size - c) : at(0);
        bFrom = mainTrack ? at(c) : at(0);
        break;
    case effectSlideFromLeft:
    case effectSlideFromTop:
        aFrom = mainTrack ? at(0) : at(c);
        bFrom = mainTrack ? at(0) : at(size - c);
        break;
    case effectPushLeft:
    case effectPushUp:
        aFrom = at(size - c);
        bFrom = at(0);
        break;
    case effectPushRight:
    case effectPushDown:
        aFrom = at(0);
        bFrom = at(size - c);
        break;
    case effectEdgeFromRight:
    case effectEdgeFromBottom:
        aFrom = at(0);
        bFrom = at(c);
        break;
    default: // edges uncovering from the left or the top
        aFrom = at(c);
        bFrom = at(0);
        break;
    }
    // When the target is b, b's region is copied first, so that its shifted read is done before
    // a's region overwrites the pixels it may read from.
    int ok = 1;
    if (target == b)
        ok &= FX::DibCopy(*b, *target, f, &bRect, &bFrom);
    ok &= a ? FX::DibCopy(*a, *target, f, &aRect, &aFrom) : FX::FillBlack(*target, f, &aRect);
    if (target != b)
        ok &= b ? FX::DibCopy(*b, *target, f, &bRect, &bFrom) : FX::FillBlack(*target, f, &bRect);
    return ok;
}

// b grows from the named corner as a rectangle of p times the width and height, and a, or black,
// fills the rest of the frame. Example: corner bottom right, 640x480, p 0.5 gives bRect
// (320,240)-(640,480), read from (320,240) on the main track and from (0,0) elsewhere.
int Transition::CornerCopy(int32_t kind, bool mainTrack, Dib* target, Dib* a, Dib* b, int f,
                           double p) {
    const int W = target->Width(), H = target->AbsHeight();
    p = std::clamp(p, 0.0, 1.0);
    const int bw = static_cast<int>(W * p), bh = static_cast<int>(H * p);
    Rect bRect;
    Point mainFrom, otherFrom;
    switch (kind) {
    case effectCornerBottomRight:
        bRect = Rect(W - bw, H - bh, W, H);
        mainFrom = Point(W - bw, H - bh);
        otherFrom = Point(0, 0);
        break;
    case effectCornerBottomLeft:
        bRect = Rect(0, H - bh, bw, H);
        mainFrom = Point(0, H - bh);
        otherFrom = Point(W - bw, 0);
        break;
    case effectCornerTopRight:
        bRect = Rect(W - bw, 0, W, bh);
        mainFrom = Point(W - bw, 0);
        otherFrom = Point(0, H - bh);
        break;
    default:
        bRect = Rect(0, 0, bw, bh);
        mainFrom = Point(0, 0);
        otherFrom = Point(W - bw, H - bh);
        break;
    }
    const Point bFrom = mainTrack ? mainFrom : otherFrom;
    const Rect frame(0, 0, W, H);
    int ok = 1;
    if (target == b)
        ok &= FX::DibCopy(*b, *target, f, &bRect, &bFrom);
    // Only the part of the frame outside bRect is written here, so b's rectangle is never drawn
    // over by a.
    ok &= a ? FX::CopyOutside(*a, *target, f, &frame, &bRect)
            : FX::FillBlackOutside(*target, f, &frame, &bRect);
    if (target != b)
        ok &= b ? FX::DibCopy(*b, *target, f, &bRect, &bFrom) : FX::FillBlack(*target, f, &bRect);
    return ok;
}

// The pattern comes from the cache at the target's size and the stored scale, and the cache fills
// expanded for the target's pixel size for AlphaWipe. The wipe runs reversed when exactly one of
// reversed and transition-at-end holds, since the two together cancel.
int Transition::WipePass(const Clip* clip, Dib* target, Dib* a, Dib* b, int f, double p) {
    PatternCache::Expanded expanded;
    RefPtr<Dib> pattern = patternCache_.Get(
        target->Width(), target->AbsHeight(), GetPatternScale(),
        [this](int w, int h, double s) { return MakePattern(w, h, s); }, target->PixelSize(),
        &expanded);
    // Without a pattern, as with the base MakePattern, the wipe pass fails.
    if (!pattern) {
        LogMessage("Transition::AlphaWipe invalid alpha dib\n");
        return 0;
    }
    return FX::AlphaWipe(*target, a, b, f, p, clip->IsReversed() != clip->IsTransitionAtEnd(),
                         *pattern, expanded.get());
}

} // namespace orvik
