/*
 * Four-character codes naming the chunks, lists and form types of RIFF, AVI and WAVE files, each
 * built at compile time by MakeFourCC from its four characters.
 */
#pragma once

#include "platform/avi/FourCC.h"

#include <cstdint>

namespace orvik::riff {

// The chunk and list identifiers of RIFF, AVI and WAVE files.
constexpr uint32_t kRiff = MakeFourCC("RIFF");
constexpr uint32_t kList = MakeFourCC("LIST");
constexpr uint32_t kJunk = MakeFourCC("JUNK");
// The trailing space is one of the four characters, and form types are compared by all four.
constexpr uint32_t kAviForm = MakeFourCC("AVI ");
// The form type of each continuation RIFF form that follows the first "AVI " form once a file
// passes the OpenDML threshold.
constexpr uint32_t kAvixForm = MakeFourCC("AVIX");
constexpr uint32_t kHdrl = MakeFourCC("hdrl");
constexpr uint32_t kAvih = MakeFourCC("avih");
constexpr uint32_t kStrl = MakeFourCC("strl");
constexpr uint32_t kStrh = MakeFourCC("strh");
constexpr uint32_t kStrf = MakeFourCC("strf");
constexpr uint32_t kStrd = MakeFourCC("strd");
constexpr uint32_t kStrn = MakeFourCC("strn");
// The super index in a stream header list, which points at the standard indexes of each RIFF form.
constexpr uint32_t kIndx = MakeFourCC("indx");
constexpr uint32_t kVprp = MakeFourCC("vprp");
constexpr uint32_t kOdml = MakeFourCC("odml");
constexpr uint32_t kDmlh = MakeFourCC("dmlh");
constexpr uint32_t kMovi = MakeFourCC("movi");
constexpr uint32_t kRec = MakeFourCC("rec ");
constexpr uint32_t kIdx1 = MakeFourCC("idx1");
constexpr uint32_t kVids = MakeFourCC("vids");
constexpr uint32_t kAuds = MakeFourCC("auds");
constexpr uint32_t kWave = MakeFourCC("WAVE");
constexpr uint32_t kFmt = MakeFourCC("fmt ");
constexpr uint32_t kData = MakeFourCC("data");

} // namespace orvik::riff
