/*
 * Registers the snake for serialization as a kind of horizontal streak; its only difference is the
 * Alternates override.
 */
#include "model/wipes/HorizontalSnake.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(HorizontalSnake, HorizontalStreak, kVersionableSchema | 1)

} // namespace orvik
