/*
 * Turns each frame into a signature of block means and decides, over a sliding window of five
 * frames, where a new scene starts. A caller gets a slot with AdvanceRing, fills it with
 * SignatureOf, and passes it to Compare. Compare averages the capped difference against the
 * previous slot and the mean level, and Decide shifts both into five-entry windows. A cut is
 * judged for the middle frame, two behind the newest. It is either a sharp jump in difference
 * against its neighbours or a dark local minimum, and later cuts are suppressed by darkWait_ and
 * lastCut_.
 */
#include "capture/SceneDetect.h"

#include "base/DiagnosticsLog.h"
#include "imaging/Dib.h"
#include "imaging/RgbQuad.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvik {

void SceneDetect::SetGrid(int32_t columns, int32_t rows) {
    // The grid is at least 1×1. Restart follows because the ring's size depends on the signature
    // size.
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    signatureSize_ = columns_ * rows_;
    Restart();
}

void SceneDetect::Restart() {
    count_ = 0;
    ringIndex_ = 0;
    std::fill(std::begin(d_), std::end(d_), 0);
    std::fill(std::begin(m_), std::end(m_), 0);
    darkWait_ = false;
    lastCut_ = 0;
    ring_.clear();
    // The ring is freed and rebuilt at the new size on the next AdvanceRing.
    ring_.shrink_to_fit();
}

uint8_t* SceneDetect::AdvanceRing() {
    // Five slots. The index moves before the slot is returned, so the first signature goes in slot
    // 1 and the first Compare sees a zero-filled slot 0.
    if (ring_.empty())
        ring_.assign(static_cast<size_t>(signatureSize_) * 5, 0);
    ringIndex_ = (ringIndex_ + 1) % 5;
    return ring_.data() + static_cast<size_t>(ringIndex_) * signatureSize_;
}

int32_t SceneDetect::Compare(const uint8_t* current) {
    const uint8_t* previous =
        ring_.data() + static_cast<size_t>((ringIndex_ + 4) % 5) * signatureSize_;
    int64_t diffSum = 0, levelSum = 0;
    for (int32_t i = 0; i < signatureSize_; ++i) {
        // Each block's difference is capped at differenceCap, so a few blocks that change
        // completely cannot outweigh the rest.
        diffSum += std::min(std::abs(current[i] - previous[i]), differenceCap);
        levelSum += current[i];
    }
    int32_t result = Decide(static_cast<int32_t>(diffSum / signatureSize_),
                            static_cast<int32_t>(levelSum / signatureSize_));
    // Counted after Decide, so Decide sees count_ as the index of the current frame.
    ++count_;
    return result;
}

int32_t SceneDetect::Decide(int32_t diff, int32_t mean) {
    // Index 4 is the newest frame. With count_ = c, d_[2] is the difference of frame c−2, the
    // candidate, against its predecessor.
    std::copy(d_ + 1, d_ + 5, d_);
    d_[4] = diff;
    std::copy(m_ + 1, m_ + 5, m_);
    m_[4] = mean;
    // The third frame starts the first scene (the tape's start).
    if (count_ == 2)
        return 0;
    if (count_ < 4)
        return -1;
    const int32_t candidate = count_ - 2;

    // A frame captured twice during fast motion shows no difference; it
    // takes the mean of its neighbours so the next one is no jump.
    if (d_[3] == 0 && d_[2] > jumpThreshold / 2 && d_[4] > jumpThreshold / 2)
        d_[3] = (d_[2] + d_[4]) / 2;

    int jumps = 0;
    // Counts the neighbours whose difference the candidate's exceeds by more than jumpThreshold; a
    // cut needs at least minJumps of the four.
    for (int k : {0, 1, 3, 4})
        if (d_[2] - d_[k] > jumpThreshold)
            ++jumps;
    int32_t result = jumps >= minJumps ? candidate : -1;

    // After a cut the darkness rule waits for the picture to brighten.
    if (darkWait_ && m_[4] > darkLevel * 3 / 2)
        darkWait_ = false;
    // A frame at or below darkLevel that is no brighter than either neighbour counts as a cut, as
    // at a fade to black.
    if (!darkWait_ && m_[2] <= darkLevel && m_[2] <= m_[1] && m_[2] <= m_[3])
        result = candidate;
    // After any cut, darkWait_ is set, so a long dark stretch yields one cut until the newest mean
    // passes 1.5 × darkLevel.
    if (result >= 0)
        darkWait_ = true;
    // A cut on the frame right after the last one is dropped.
    if (lastCut_ != 0 && result == lastCut_ + 1)
        result = -1;
    if (result >= 0)
        lastCut_ = result;
    return result;
}

void SceneDetect::SignatureOf(const Dib& picture, uint8_t* signature) const {
    const int bits = picture.BitCount();
    if (picture.IsEmpty() || !picture.IsUncompressed() ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        LogMessage("SceneDetect::Invalid dib format\n");
        // On a rejected format the signature is left as it was.
        return;
    }
    RgbQuad table[256];
    if (bits == 8)
        picture.GetColorTable(table);
    // 16-bit pixels need a known 565 or 555 layout to be expanded.
    const Dib::Layout16 layout = bits == 16 ? picture.Get16BitLayout() : Dib::layoutInvalid;
    if (bits == 16 && layout == Dib::layoutInvalid) {
        LogMessage("SceneDetect::Invalid dib format\n");
        return;
    }
    const int width = picture.Width();
    const int height = picture.AbsHeight();
    const int pixelBytes = bits / 8;
    // Blocks past a picture smaller than the grid count as black instead of
    // reading outside it.
    const int across = std::min(width, columns_ * 8);
    const int down = std::min(height, rows_ * 8);
    std::vector<int> sums(static_cast<size_t>(signatureSize_), 0);
    for (int y = 0; y < down; ++y) {
        // One row at a time, from its first pixel on.
        const uint8_t* row = picture.PixelAddress(0, y);
        int* blockSums = sums.data() + static_cast<size_t>(y / 8) * columns_;
        if (bits >= 24) {
            // The common case (decoded frames), eight pixels to a block.
            for (int x = 0; x < across; x += 8) {
                const uint8_t* p = row + static_cast<size_t>(x) * pixelBytes;
                const int end = std::min(8, across - x);
                int sum = 0;
                // 32-bit pixels read their first three bytes and skip the fourth.
                for (int i = 0; i < end; ++i, p += pixelBytes)
                    sum += p[0] + p[1] + p[2];
                blockSums[x / 8] += sum;
            }
            continue;
        }
        for (int x = 0; x < across; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * pixelBytes;
            int value = 0;
            if (bits == 8) {
                const RgbQuad& q = table[*p];
                value = q.blue + q.green + q.red;
            } else if (bits == 16) {
                const unsigned v = p[0] | (p[1] << 8);
                if (layout == Dib::layout565)
                    value = (v & 0x1F) * 8 + ((v >> 5) & 0x3F) * 4 + ((v >> 11) & 0x1F) * 8;
                else
                    value = (v & 0x1F) * 8 + ((v >> 5) & 0x1F) * 8 + ((v >> 10) & 0x1F) * 8;
            }
            blockSums[x / 8] += value;
        }
    }
    // An 8×8 block has 64 pixels of three channels, so dividing by 192 gives the mean channel
    // value. A full white block gives 64·765/192 = 255, while a partial block at the edge comes
    // out darker.
    for (int i = 0; i < signatureSize_; ++i)
        signature[i] = static_cast<uint8_t>(sums[static_cast<size_t>(i)] / 192);
}

} // namespace orvik
