#pragma once

#include "platform/mf/SourceStream.h"

namespace orvik {

class DibSource;

// The stream of a DibSource; its position and pending skip are used under
// the source's lock.
class DibStream : public mf::SourceStream {
public:
    explicit DibStream(DibSource& source);
    ~DibStream() override;

    // Under the source's lock: lateness `late` (already scaled by the rate).
    void Late(mf::RefTime late);

protected:
    mf::Result OnThreadStart() override;
    mf::Result FillBuffer(mf::MediaSample& sample) override;

private:
    DibSource& source_;
    mf::RefTime position_ = 0;
    mf::RefTime skip_ = 0;
};

} // namespace orvik
