#include "platform/codec/FrameGetter.h"

#include "platform/avi/AviStream.h"

#include <algorithm>

namespace orvik {

namespace {

// How far past a key frame the decoder may hold its picture back (its
// leading pictures and the decoder's own delay), in samples.
constexpr int64_t kMaxLead = 64;
// Key frames tried, one before the other, before a frame is given up.
constexpr int kMaxRetries = 8;
// Pictures up to this many pixels (1920 x 1088) are taken from any stream;
// a larger picture needs a frame large enough for it
// (VideoDecompressor::MaxPixelsPerByte).
constexpr int64_t kAnySizePixels = int64_t(1920) * 1088;

} // namespace

FrameGetter::~FrameGetter() {
    Close();
}

bool FrameGetter::Open(AviStream& stream, const BitmapInfoHeader* wanted, bool coarse,
                       bool plainChroma) {
    Close();
    const BitmapInfoHeader* own = stream.Video();
    if (!own) {
        error_ = "not a usable video stream";
        return false;
    }
    int width = wanted ? wanted->width : own->width;
    int height = wanted ? wanted->AbsHeight() : own->AbsHeight();
    int bits = wanted && wanted->bitCount ? wanted->bitCount : 24;
    if (width <= 0 || height <= 0 || width > BitmapInfoHeader::kMaxDimension ||
        height > BitmapInfoHeader::kMaxDimension) {
        error_ = "picture size out of range";
        return false;
    }
    if (bits != 8 && bits != 24 && bits != 32) {
        error_ = "pictures are made in 8, 24 or 32 bits only";
        return false;
    }
    // A header may claim any size up to the format's limit: the picture this
    // getter holds is bounded by what a frame of a film can be (8K), so that
    // a damaged or hostile header cannot ask for gigabytes.
    if (static_cast<int64_t>(width) * height > kMaxPixels) {
        error_ = "pictures of " + std::to_string(width) + " x " + std::to_string(height) +
                 " are larger than Orvik takes (" + std::to_string(kMaxPixels) +
                 " pixels, 8192 x 4608)";
        return false;
    }
    decoder_ = VideoDecompressor::Open(stream.Format(), stream.Handler(), &error_);
    if (!decoder_)
        return false;
    // Nor may the stream's own pictures be larger than its frames can hold:
    // a header over a few kilobytes of frames claiming a picture of many
    // megapixels is damaged, and decoding would allocate by it.
    const int64_t ownPixels = static_cast<int64_t>(own->width) * own->AbsHeight();
    if (ownPixels > kAnySizePixels) {
        uint32_t largest = 0;
        for (const AviStream::Entry& e : stream.Entries())
            largest = std::max(largest, e.size);
        if (ownPixels > static_cast<int64_t>(largest) * decoder_->MaxPixelsPerByte()) {
            error_ = "pictures of " + std::to_string(own->width) + " x " +
                     std::to_string(own->AbsHeight()) + " are more than its frames hold (" +
                     std::to_string(largest) + " bytes at most)";
            decoder_.reset();
            return false;
        }
    }
    decoder_->SetCoarse(coarse);
    decoder_->SetPlainChroma(plainChroma);
    stream_ = &stream;
    header_ = BitmapInfoHeader{};
    header_.width = width;
    header_.height = height;
    header_.bitCount = static_cast<uint16_t>(bits);
    header_.sizeImage = static_cast<uint32_t>(header_.Stride() * static_cast<uint64_t>(height));
    header_.clrUsed = bits == 8 ? 256 : 0;
    outputFormat_ = header_.Bytes();
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            outputFormat_.insert(outputFormat_.end(),
                                 {uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(0)});
    picture_.assign(header_.sizeImage, 0);
    return true;
}

void FrameGetter::Close() {
    decoder_.reset();
    stream_ = nullptr;
    picture_.clear();
    picture_.shrink_to_fit();
    sample_.clear();
    shown_ = decoded_ = -1;
    reorders_ = -1;
    running_ = false;
    nextFeed_ = 0;
    ended_ = false;
    anchor_ = -1;
    anchorDisplay_ = 0;
    nextOut_ = lastOut_ = -1;
    exact_ = false;
    keyDisplay_.clear();
    empties_.clear();
}

bool FrameGetter::ReadSample(int64_t rel) {
    uint32_t bytes = 0;
    int64_t at = stream_->Start() + rel;
    if (!stream_->SampleBytes(at, bytes)) {
        error_ = "sample out of range";
        return false;
    }
    sample_.resize(bytes);
    if (bytes == 0)
        return true;
    if (!stream_->Read(at, 1, sample_.data(), sample_.size(), nullptr, nullptr)) {
        error_ = "cannot read sample: " + stream_->Error();
        return false;
    }
    return true;
}

bool FrameGetter::IsEmpty(int64_t rel) const {
    uint32_t bytes = 0;
    return stream_->SampleBytes(stream_->Start() + rel, bytes) && bytes == 0;
}

int64_t FrameGetter::KeyAtOrBefore(int64_t rel) const {
    if (rel <= 0)
        return 0;
    int64_t key = stream_->PrevKeyFrame(stream_->Start() + rel);
    return key < 0 ? 0 : key - stream_->Start();
}

const uint8_t* FrameGetter::GetFrame(int64_t sample) {
    if (!decoder_) {
        error_ = "not open";
        return nullptr;
    }
    int64_t rel = sample - stream_->Start();
    if (rel < 0 || rel >= stream_->Length()) {
        error_ = "frame out of range";
        return nullptr;
    }
    if (rel == shown_)
        return picture_.data();
    error_.clear();
    bool ok = decoder_->IsIntraOnly() ? DecodeIntra(rel) : DecodeInter(rel);
    return ok ? picture_.data() : nullptr;
}

bool FrameGetter::DecodeIntra(int64_t rel) {
    // An empty sample repeats the picture before it.
    int64_t k = rel;
    while (k >= 0 && IsEmpty(k))
        --k;
    if (k < 0) {
        error_ = "no picture up to this frame";
        return false;
    }
    if (k != decoded_) {
        shown_ = decoded_ = -1;
        if (!ReadSample(k))
            return false;
        DecodeTarget out{header_.width, header_.height, header_.bitCount,
                         static_cast<size_t>(header_.Stride()), picture_.data()};
        if (!decoder_->DecodeInto(sample_.data(), sample_.size(), out)) {
            error_ = decoder_->Error();
            return false;
        }
        decoded_ = k;
    }
    shown_ = rel;
    return true;
}

bool FrameGetter::Feed(bool& fed) {
    fed = false;
    const int64_t length = stream_->Length();
    while (nextFeed_ < length && IsEmpty(nextFeed_))
        ++nextFeed_;
    if (nextFeed_ < length) {
        if (!ReadSample(nextFeed_))
            return false;
        const int64_t tag = nextFeed_++;
        fed = true;
        if (!decoder_->Send(sample_.data(), sample_.size(), tag)) {
            error_ = decoder_->Error();
            return false;
        }
        return true;
    }
    if (!ended_) {
        ended_ = true;
        fed = true;
        decoder_->SendEnd();
    }
    return true;
}

bool FrameGetter::FindReordering() {
    // The first picture tells: its headers give the decoder's delay.
    running_ = false;
    decoder_->Reset();
    const int64_t length = stream_->Length();
    int64_t first = 0;
    while (first < length && IsEmpty(first))
        ++first;
    if (first >= length) {
        error_ = "no picture in the stream";
        return false;
    }
    if (!ReadSample(first))
        return false;
    decoder_->Send(sample_.data(), sample_.size(), first);
    reorders_ = decoder_->Reorders() ? 1 : 0;
    decoder_->Reset();
    if (reorders_ == 1)
        for (int64_t i = 0; i < length; ++i)
            if (IsEmpty(i))
                empties_.push_back(i);
    return true;
}

void FrameGetter::StartAt(int64_t key, int64_t display) {
    decoder_->Reset();
    running_ = true;
    nextFeed_ = key;
    ended_ = false;
    lastOut_ = -1;
    exact_ = key == 0;
    anchor_ = key == 0 ? -1 : key;
    anchorDisplay_ = display;
    nextOut_ = key == 0 ? 0 : -1;
}

bool FrameGetter::DecodeInter(int64_t rel) {
    if (reorders_ < 0 && !FindReordering())
        return false;
    if (reorders_ == 1)
        return DecodeReordered(rel, 0);

    // Without reordering frame N is the picture of sample N; an empty sample
    // repeats the picture before it.
    int64_t target = rel;
    while (target >= 0 && IsEmpty(target))
        --target;
    if (target < 0) {
        error_ = "no picture up to this frame";
        return false;
    }
    if (target == decoded_) {
        shown_ = rel;
        return true;
    }
    shown_ = -1;
    const int64_t key = KeyAtOrBefore(target);
    if (!running_ || target <= lastOut_ || key > nextFeed_)
        StartAt(key, key);
    DecodeTarget out{header_.width, header_.height, header_.bitCount,
                     static_cast<size_t>(header_.Stride()), picture_.data()};
    const int64_t length = stream_->Length();
    for (int64_t guard = 0; guard < 2 * length + 16; ++guard) {
        int64_t tag = -1;
        if (decoder_->Ready(&tag)) {
            if (tag < 0) {
                // No tag came back: the pictures come in sample order.
                tag = lastOut_ + 1;
                while (tag < target && IsEmpty(tag))
                    ++tag;
            }
            lastOut_ = tag;
            if (tag == target) {
                if (decoder_->Next(out) != 1)
                    break;
                decoded_ = target;
                shown_ = rel;
                return true;
            }
            decoder_->Skip();
            if (tag > target) {
                running_ = false;
                error_ = "the decoder gave no picture for this frame";
                return false;
            }
            continue;
        }
        bool fed = false;
        if (!Feed(fed))
            break;
        if (!fed) {
            running_ = false;
            error_ = "the decoder gave no picture for this frame";
            return false;
        }
    }
    running_ = false;
    decoded_ = -1;
    if (error_.empty())
        error_ = decoder_->Error().empty() ? "decoding failed" : decoder_->Error();
    return false;
}

bool FrameGetter::LearnKey(int64_t key) {
    for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
        // Decode from the key frame before it, so that the pictures shown
        // before the key frame's own and coded after it come out too.
        int64_t from = KeyAtOrBefore(key - 1);
        while (from > 0 && (IsEmpty(from) || (keyDisplay_.count(from) && keyDisplay_[from] < 0)))
            from = KeyAtOrBefore(from - 1);
        running_ = false;
        decoder_->Reset();
        nextFeed_ = from;
        ended_ = false;
        bool sawFrom = from == 0, found = false, intra = false;
        int64_t leading = 0;
        for (int64_t guard = 0; guard < 4 * kMaxLead + 4 * (key - from) + 16; ++guard) {
            int64_t tag = -1;
            bool isIntra = false;
            if (decoder_->Ready(&tag, &isIntra)) {
                decoder_->Skip();
                if (tag == key) {
                    found = true;
                    intra = isIntra;
                    break;
                }
                if (tag == from && isIntra)
                    sawFrom = true;
                else if (tag > key)
                    ++leading;
                continue;
            }
            if (nextFeed_ > key + kMaxLead)
                break;
            bool fed = false;
            if (!Feed(fed)) {
                decoder_->Reset();
                return false;
            }
            if (!fed)
                break;
        }
        decoder_->Reset();
        if (!found || !intra) {
            // Not a picture of its own: decoding cannot start there.
            keyDisplay_[key] = -1;
            return true;
        }
        if (!sawFrom) {
            // The key frame before cannot start decoding either: count the
            // leading pictures again from the one before it.
            keyDisplay_[from] = -1;
            continue;
        }
        // Every picture coded before the key frame is shown before it.
        const int64_t empty =
            std::lower_bound(empties_.begin(), empties_.end(), key) - empties_.begin();
        keyDisplay_[key] = key - empty + leading;
        return true;
    }
    keyDisplay_[key] = -1;
    return true;
}

int64_t FrameGetter::KeyDisplay(int64_t key) {
    auto it = keyDisplay_.find(key);
    if (it != keyDisplay_.end())
        return it->second;
    if (!LearnKey(key))
        return -1;
    return keyDisplay_[key];
}

bool FrameGetter::DecodeReordered(int64_t rel, int depth) {
    if (rel == decoded_) {
        shown_ = rel;
        return true;
    }
    shown_ = -1;
    // The last key frame whose picture is shown at or before frame `rel`.
    int64_t key = KeyAtOrBefore(rel), display = 0;
    for (;;) {
        if (key <= 0) {
            key = display = 0;
            break;
        }
        if (!IsEmpty(key)) {
            // A decoding run under way passes through key frames it has not
            // learnt yet: go on with it rather than learn them apart.
            if (running_ && nextOut_ >= 0 && rel >= nextOut_ && key <= nextFeed_ &&
                !keyDisplay_.count(key)) {
                display = -1;
                break;
            }
            display = KeyDisplay(key);
            if (display >= 0 && display <= rel)
                break;
        }
        key = KeyAtOrBefore(key - 1);
    }
    const bool goOn = running_ && nextOut_ >= 0 && rel >= nextOut_ && key <= nextFeed_;
    if (!goOn)
        StartAt(key, display);

    DecodeTarget out{header_.width, header_.height, header_.bitCount,
                     static_cast<size_t>(header_.Stride()), picture_.data()};
    const int64_t length = stream_->Length();
    for (int64_t guard = 0; guard < 4 * length + 16; ++guard) {
        int64_t tag = -1;
        bool intra = false;
        if (decoder_->Ready(&tag, &intra)) {
            int64_t number = -1;
            if (nextOut_ >= 0)
                number = nextOut_;
            else if (tag == anchor_ && intra)
                number = anchorDisplay_;
            if (number < 0) {
                // A leading picture of the key frame decoding started at:
                // its references lie before the key frame.
                decoder_->Skip();
                continue;
            }
            nextOut_ = number + 1;
            lastOut_ = number;
            // Key frames passed on the way: where their pictures are shown.
            if (tag > 0 && tag != anchor_ && stream_->IsKeyFrame(stream_->Start() + tag) &&
                (exact_ || !keyDisplay_.count(tag)))
                keyDisplay_[tag] = intra ? number : -1;
            // At the end every picture is kept: the last one is shown by
            // the frames past it.
            if (number == rel || ended_) {
                if (decoder_->Next(out) != 1)
                    break;
                decoded_ = number;
                if (number == rel) {
                    shown_ = rel;
                    return true;
                }
            } else {
                decoder_->Skip();
            }
            continue;
        }
        if (nextOut_ < 0 && nextFeed_ > anchor_ + kMaxLead) {
            // The key frame's picture never came: not a picture to start at.
            keyDisplay_[anchor_] = -1;
            running_ = false;
            if (depth >= kMaxRetries)
                break;
            return DecodeReordered(rel, depth + 1);
        }
        bool fed = false;
        if (!Feed(fed))
            break;
        if (fed)
            continue;
        // Every picture is out.
        if (nextOut_ < 0) {
            keyDisplay_[anchor_] = -1;
            running_ = false;
            if (depth >= kMaxRetries)
                break;
            return DecodeReordered(rel, depth + 1);
        }
        if (lastOut_ >= 0 && rel > lastOut_) {
            // Frames past the last picture hold it.
            if (decoded_ == lastOut_ ||
                (depth < kMaxRetries && DecodeReordered(lastOut_, depth + 1))) {
                shown_ = rel;
                return true;
            }
            return false;
        }
        running_ = false;
        error_ = "the decoder gave no picture for this frame";
        return false;
    }
    running_ = false;
    decoded_ = -1;
    if (error_.empty())
        error_ = decoder_->Error().empty() ? "decoding failed" : decoder_->Error();
    return false;
}

} // namespace orvik
