#pragma once

#include "platform/mf/InputPin.h"
#include "platform/mf/MediaSeeking.h"

namespace orvik::mf {

// The seeking of a filter that does not seek itself (a transform, a
// renderer): every call goes to the seeking of the pin upstream of `input`.
// Called on the application thread; holds no lock while it calls upstream.
class PosPassThru : public MediaSeeking {
public:
    explicit PosPassThru(InputPin& input) : input_(input) {}

    Result GetCapabilities(uint32_t* capabilities) override;
    Result CheckCapabilities(uint32_t* capabilities) override;
    Result IsFormatSupported(TimeFormat format) override;
    Result SetTimeFormat(TimeFormat format) override;
    Result GetTimeFormat(TimeFormat* format) override;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override;
    Result GetPositions(RefTime* current, RefTime* stop) override;
    Result GetCurrentPosition(RefTime* current) override;
    Result GetStopPosition(RefTime* stop) override;
    Result GetDuration(RefTime* duration) override;
    Result SetRate(double rate) override;
    Result GetRate(double* rate) override;

private:
    MediaSeeking* Upstream() const;

    InputPin& input_;
};

} // namespace orvik::mf
