#pragma once

struct AVFrame;

namespace orvik {

// Interlaced video (a camcorder's 1080i, DV, a broadcast recording) holds two
// fields a field's time apart in one picture: a moving edge shows as a comb
// of alternate lines. MendCombing takes a decoded picture that its decoder
// marks interlaced and, on each line of the second field where the line
// stands out from both first-field lines around it by more than the noise,
// puts their mean; still parts keep both fields' lines whole.
//
// Acts on planar 8-bit YUV pictures only (each plane at its own height);
// makes the frame's data its own first (a decoder may still refer to it).
// Returns true when it mended the frame; false when there was nothing to do
// (a progressive picture, another format) or the data could not be made
// writable.
bool MendCombing(AVFrame& frame);

// The same on one plane of `width` x `height` bytes, `stride` apart; the
// second field is the odd lines when `topFirst`, else the even ones.
// Returns how many samples it changed.
long MendCombingPlane(unsigned char* plane, int width, int height, int stride, bool topFirst);

} // namespace orvik
