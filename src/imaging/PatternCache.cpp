/*
 * Holds one wipe pattern, keyed by width, |height| and scale, plus up to four layouts of it made
 * with ExpandedPattern, one for each byte count per pixel. A mutex guards every access. A change
 * of key remakes the pattern and drops every layout built from the old one.
 */
#include "imaging/PatternCache.h"

#include "imaging/Dib.h"

namespace orvik {

PatternCache::PatternCache() = default;
// Copying takes nothing from the source; assignment also keeps the target's own pattern.
PatternCache::PatternCache(const PatternCache&) {}
PatternCache& PatternCache::operator=(const PatternCache&) {
    return *this;
}
PatternCache::~PatternCache() = default;

RefPtr<Dib> PatternCache::Get(int width, int height, double scale, const Maker& maker) {
    return Get(width, height, scale, maker, 0, nullptr);
}

RefPtr<Dib> PatternCache::Get(int width, int height, double scale, const Maker& maker,
                              int pixelBytes, Expanded* expanded) {
    std::lock_guard<std::mutex> hold(lock_);
    // Scale is compared exactly. A null pattern never counts as a match, so when the maker fails
    // it is run again on every call.
    if (!pattern_ || pattern_->Width() != width || pattern_->AbsHeight() != height ||
        scale_ != scale) {
        pattern_ = maker ? maker(width, height, scale) : RefPtr<Dib>();
        scale_ = scale;
        for (Expanded& e : expanded_)
            e = nullptr;
    }
    if (!expanded)
        return pattern_;
    *expanded = nullptr;
    if (pixelBytes < 1 || pixelBytes > 4 || !pattern_)
        return pattern_;
    Expanded& slot = expanded_[pixelBytes - 1];
    // An invalid layout is not stored, so the caller gets null and the next call tries again.
    if (!slot) {
        auto made = std::make_shared<const ExpandedPattern>(*pattern_, pixelBytes);
        if (made->IsValid())
            slot = std::move(made);
    }
    *expanded = slot;
    return pattern_;
}

double PatternCache::Scale() const {
    std::lock_guard<std::mutex> hold(lock_);
    return scale_;
}

void PatternCache::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    pattern_ = nullptr;
    for (Expanded& e : expanded_)
        e = nullptr;
}

} // namespace orvik
