#pragma once

namespace orvik {

// The picture rates MPEG-1 and MPEG-2 streams can say: a rate within a
// thousandth of one of them (the movie's 29.97 is NTSC's 30000 / 1001) is
// set to it, num / den in lowest terms, and true is answered; any other rate
// is left as it is and false is answered (the encoder must then be asked
// for rates outside the standard).
bool SnapToMpegRate(int& num, int& den);

} // namespace orvik
