#pragma once

namespace orvik {

// FFmpeg's own log lines (decoder and scaler warnings and errors, "[ffv1 @
// 0x…] read_quant_table error") go to the diagnostics log through
// PlatformLog, never to the terminal: one line each, prefixed "FFmpeg: ", a
// line repeated at once counted instead of written again. Lines more verbose
// than warnings are dropped. Installed when the program starts (the codec
// layer is linked whole); calling it again changes nothing.
// Also bounds what FFmpeg may allocate in one block (kLargestBlock).
void RouteAvLog();

inline constexpr unsigned long kLargestBlock = 100ul << 20;

} // namespace orvik
