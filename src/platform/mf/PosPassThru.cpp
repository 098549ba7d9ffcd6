/*
 * Forwards every seeking call to the MediaSeeking interface of the pin connected to input_, looked
 * up again on each call, and returns kNotConnected when no such interface is found. Arguments and
 * results pass through unchanged; nothing is kept here.
 */
#include "platform/mf/PosPassThru.h"

namespace orvik::mf {

MediaSeeking* PosPassThru::Upstream() const {
    // Nothing is cached, so a reconnection upstream is followed at once.
    return Query<MediaSeeking>(input_.ConnectedTo());
}

// The macro declares `up` and returns, so it must be the whole body of a method and used once per
// method.
#define MF_PASS(call)                                                                              \
    MediaSeeking* up = Upstream();                                                                 \
    return up ? up->call : kNotConnected

Result PosPassThru::GetCapabilities(uint32_t* capabilities) {
    MF_PASS(GetCapabilities(capabilities));
}
Result PosPassThru::CheckCapabilities(uint32_t* capabilities) {
    MF_PASS(CheckCapabilities(capabilities));
}
Result PosPassThru::IsFormatSupported(TimeFormat format) {
    MF_PASS(IsFormatSupported(format));
}
Result PosPassThru::SetTimeFormat(TimeFormat format) {
    MF_PASS(SetTimeFormat(format));
}
Result PosPassThru::GetTimeFormat(TimeFormat* format) {
    MF_PASS(GetTimeFormat(format));
}
Result PosPassThru::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                 uint32_t stopFlags) {
    MF_PASS(SetPositions(current, currentFlags, stop, stopFlags));
}
Result PosPassThru::GetPositions(RefTime* current, RefTime* stop) {
    MF_PASS(GetPositions(current, stop));
}
Result PosPassThru::GetCurrentPosition(RefTime* current) {
    MF_PASS(GetCurrentPosition(current));
}
Result PosPassThru::GetStopPosition(RefTime* stop) {
    MF_PASS(GetStopPosition(stop));
}
Result PosPassThru::GetDuration(RefTime* duration) {
    MF_PASS(GetDuration(duration));
}
// No rate is stored here; the upstream answer stands for this filter.
Result PosPassThru::SetRate(double rate) {
    MF_PASS(SetRate(rate));
}
Result PosPassThru::GetRate(double* rate) {
    MF_PASS(GetRate(rate));
}

#undef MF_PASS

} // namespace orvik::mf
