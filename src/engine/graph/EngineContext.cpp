/*
 * Fills an EngineContext from the running program: the current movie time base and the installed
 * CD device.
 */
#include "engine/graph/EngineContext.h"

#include "base/Services.h"
#include "base/Timecode.h"

namespace orvik {

EngineContext EngineContext::FromServices() {
    EngineContext context;
    context.timeBase = Timecode::Current();
    context.cdDevice = TheServices().cdDevice;
    return context;
}

} // namespace orvik
