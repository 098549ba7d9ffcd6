/*
 * Registers the serial class VerticalSnake on top of VerticalStreak.
 */
#include "model/wipes/VerticalSnake.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VerticalSnake, VerticalStreak, kVersionableSchema | 1)

} // namespace orvik
