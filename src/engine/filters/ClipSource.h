#pragma once

#include "base/RefPtr.h"
#include "engine/filters/ASourcePosition.h"
#include "engine/filters/ClipFeed.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/SourceFilter.h"

#include <memory>
#include <mutex>

namespace orvik {

// What the own sources (audio, video, still pictures) share: the clip feed
// they play, the clip search, the output type and the seeking object of
// their one stream.
//
// The feed is held by counted references to the feed and to each of its
// clips, so a streaming thread never uses a clip that a new SetClipList let
// go. The lock guards feed, cached clip, type and the kind's settings; the
// stream's fill holds it for its whole run, the control operations (the
// application thread) and quality messages (the downstream thread) take it.
class ClipSource : public mf::SourceFilter {
public:
    ClipSource(std::string className, std::unique_ptr<ASourcePosition> position);

    void* PinQueryInterface(mf::Pin& pin, const mf::InterfaceId& id) override;
    mf::Result CheckMediaType(mf::Pin& pin, const mf::MediaType& type) override;
    mf::Result GetMediaType(mf::Pin& pin, int position, mf::MediaType& type) override;

    ASourcePosition& Position() { return *position_; }
    mf::MediaType Type() const;

protected:
    // Makes `stream` the one stream, the one the seeking moves.
    template <class Stream> Stream* TakeStream(std::unique_ptr<Stream> stream) {
        Stream* taken = stream.get();
        position_->Attach(taken);
        AddStream(std::move(stream));
        return taken;
    }
    // Lets the stream go (the kind's destructor: the stream's thread uses
    // the kind's own fields).
    void DropStream();
    // Under the lock: `count` buffers of a picture of the output type (a
    // type without a sample size still carries the picture header: the whole
    // frame is written into each buffer).
    void PictureBuffers(int count, mf::AllocatorProperties& properties) const;
    // How late a quality message says the stream is, scaled by the play rate.
    mf::RefTime LateAtRate(const mf::Quality& quality) const;
    // The common part of SetClipList: holds `feed` (null drops it), forgets
    // the cached clip and sets the stream's stop to the end of the feed's
    // last clip (0 for an empty feed). Takes the lock.
    void TakeClipList(ClipList* feed);
    mf::Result TakeMediaType(const mf::MediaType& type);
    // Under the lock: the first clip whose end is after `t`, searched from
    // the cached clip (from the first when the cached one starts after
    // `t`); null past the last one and from the stop position on.
    Clip* FindClip(mf::RefTime t);
    // Where `clip` stops playing: its end, or the stop position before it.
    mf::RefTime PlayEnd(const Clip& clip) const;
    // Under the lock: the picture header of the output type.
    BitmapInfoHeader PictureHeader() const { return type_.video.header; }

    mutable std::mutex lock_;
    ClipFeed feed_;      // under lock_
    mf::MediaType type_; // under lock_
    std::unique_ptr<ASourcePosition> position_;
};

} // namespace orvik
