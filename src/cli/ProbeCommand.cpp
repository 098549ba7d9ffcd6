/*
 * Implements the probe command, which reports what the media and picture readers make of one file,
 * as text or as JSON, and can decode one frame to a bitmap. RunProbe parses the arguments, starts
 * a headless run and calls Probe. Probe first tries the file as a still picture and hands it to
 * ProbePicture. Otherwise it opens each video and sound stream in turn through OpenMediaFile and
 * turns each into JSON with StreamJson. The text output is produced by PrintText from that same
 * JSON, so the two formats cannot drift apart. Media files are released before the run is
 * finished.
 */
#include "cli/CliCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/RefObject.h"
#include "cli/HeadlessRun.h"
#include "cli/JsonOutput.h"
#include "imaging/Dib.h"
#include "imaging/PictureFile.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "platform/fs/Places.h"
#include "platform/json/Json.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace orvik {

namespace {

// Streams of one kind looked at, at most.
constexpr int kMaxStreams = 100;

// Reads the code low byte first as up to four printable ASCII characters. Zero gives "", which
// PrintText shows as "-". If any byte is outside 32..126, the whole code is printed as hex
// instead: 1 gives "0x00000001".
std::string CodeText(uint32_t code) {
    if (code == 0)
        return "";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        if (c < 32 || c >= 127) {
            // Not a four-character code (sound streams often carry 1).
            char hex[16];
            snprintf(hex, sizeof hex, "0x%08x", code);
            return hex;
        }
        s += c;
    }
    return s;
}

const char* TagName(uint16_t tag) {
    switch (tag) {
    case WaveFormat::kPcm:
        return "PCM";
    case WaveFormat::kMsAdpcm:
        return "MS ADPCM";
    case WaveFormat::kFloat:
        return "float";
    case WaveFormat::kALaw:
        return "A-law";
    case WaveFormat::kMuLaw:
        return "mu-law";
    case WaveFormat::kImaAdpcm:
        return "IMA ADPCM";
    case WaveFormat::kExtensible:
        return "extensible";
    default:
        return "other";
    }
}

// subformat is added only for the extensible tag; it is the tag the format effectively carries.
// extraBytes is the size of the extra block, not its contents.
Json FormatJson(const WaveFormat& f) {
    Json j;
    j["tag"] = f.tag;
    j["tagName"] = TagName(f.tag);
    if (f.tag == WaveFormat::kExtensible)
        j["subformat"] = f.EffectiveTag();
    j["channels"] = f.channels;
    j["samplesPerSec"] = f.samplesPerSec;
    j["avgBytesPerSec"] = f.avgBytesPerSec;
    j["blockAlign"] = f.blockAlign;
    j["bitsPerSample"] = f.bitsPerSample;
    j["extraBytes"] = f.extra.size();
    return j;
}

// Each getter's result goes into one key. PrintText later reads these keys back by name, so
// renaming a key here means changing it there too.
Json StreamJson(MediaFile& file) {
    Json j;
    j["kind"] = file.GetKind() == MediaFile::kindVideo ? "video" : "sound";
    j["index"] = file.GetStreamIndex();
    j["compression"] = CodeText(file.GetCompression());
    Rect r = file.GetFrameRect();
    j["frameRect"] = Json{r.left, r.top, r.right, r.bottom};
    j["rate"] = file.GetRate();
    j["firstSample"] = file.GetFirstSample();
    j["sampleCount"] = file.GetSampleCount();
    j["dataRate"] = file.GetDataRate();
    if (std::optional<WaveFormat> f = file.GetWaveFormat())
        j["waveFormat"] = FormatJson(*f);
    else
        j["waveFormat"] = nullptr;
    if (file.IsStockFile()) {
        // Read through FFmpeg: what the file is, and the shape it is shown in.
        j["container"] = file.GetContainerName();
        j["codec"] = file.GetCodecName();
        // Only video streams get storedSize and rotation. PrintText prints the "stored as" line
        // only when storedSize is present.
        if (file.GetKind() == MediaFile::kindVideo) {
            Rect stored = file.GetStoredFrameRect();
            j["storedSize"] = Json{stored.Width(), stored.Height()};
            j["rotation"] = file.GetRotation();
        }
    }
    return j;
}

// Every value printed here is read back from StreamJson's output rather than from the MediaFile.
// The codec key is set only for streams read through FFmpeg, so the codec lines are shown only for
// those streams.
void PrintText(const std::string& path, const Json& streams) {
    printf("%s\n", path.c_str());
    for (const Json& s : streams.Items()) {
        printf("%s stream %d\n", s["kind"].Text().c_str(), static_cast<int>(s["index"].Integer()));
        std::string code = s["compression"].Text();
        printf("  compression:   %s\n", code.empty() ? "-" : code.c_str());
        const Json& r = s["frameRect"];
        printf("  frame rect:    %d %d %d %d\n", static_cast<int>(r[0].Integer()),
               static_cast<int>(r[1].Integer()), static_cast<int>(r[2].Integer()),
               static_cast<int>(r[3].Integer()));
        printf("  rate:          %.6g per second\n", s["rate"].Real());
        printf("  first sample:  %lld\n", static_cast<long long>(s["firstSample"].Integer()));
        printf("  sample count:  %lld\n", static_cast<long long>(s["sampleCount"].Integer()));
        printf("  data rate:     %lld bytes per second\n",
               static_cast<long long>(s["dataRate"].Integer()));
        if (!s["codec"].IsNull()) {
            printf("  codec:         %s in %s\n", s["codec"].Text().c_str(),
                   s["container"].Text().c_str());
            if (!s["storedSize"].IsNull())
                printf("  stored as:     %lld x %lld, turned %lld degrees\n",
                       static_cast<long long>(s["storedSize"][0].Integer()),
                       static_cast<long long>(s["storedSize"][1].Integer()),
                       static_cast<long long>(s["rotation"].Integer()));
        }
        const Json& f = s["waveFormat"];
        if (f.IsNull()) {
            printf("  wave format:   -\n");
        } else {
            printf("  wave format:   tag %u (%s), %u channels, %u Hz, %u bytes per second, "
                   "block align %u, %u bits, %zu extra bytes\n",
                   static_cast<unsigned>(f["tag"].Unsigned()), f["tagName"].Text().c_str(),
                   static_cast<unsigned>(f["channels"].Unsigned()),
                   static_cast<unsigned>(f["samplesPerSec"].Unsigned()),
                   static_cast<unsigned>(f["avgBytesPerSec"].Unsigned()),
                   static_cast<unsigned>(f["blockAlign"].Unsigned()),
                   static_cast<unsigned>(f["bitsPerSample"].Unsigned()),
                   static_cast<size_t>(f["extraBytes"].Unsigned()));
        }
    }
}

// Accepts only a whole base-10 number of zero or more, with nothing after it. "12" gives 12, while
// "", "12x", "-1" and out-of-range values return false and leave value unchanged.
bool ParseFrame(const std::string& text, int64_t& value) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (end == s || *end != '\0' || errno == ERANGE || v < 0)
        return false;
    value = v;
    return true;
}

// A still picture: its kind and upright size, and as its one frame the
// picture itself (on black through its transparency).
int ProbePicture(const std::string& path, Dib& picture, const PictureFacts& facts, bool json,
                 bool wantFrame, int64_t frame, const std::string& out) {
    // A picture has exactly one frame, so any frame number other than 0 is refused before anything
    // is written.
    if (wantFrame) {
        if (frame != 0)
            return CliFail(path + " is a picture; its one frame is frame 0, there is no frame " +
                           std::to_string(frame));
        // The frame is converted to a 24-bit picture at the facts' upright width and height before
        // it is saved. A null result is reported the same way as a failed save.
        RefPtr<Dib> rgb = FitPicture(picture, facts.width, facts.height, 24, 1.0);
        if (!rgb || !rgb->SaveToFile(out))
            return CliFail("cannot write " + out);
    }
    if (json) {
        Json doc;
        doc["file"] = path;
        // Streams is kept as an empty array, so JSON readers see the same top-level shape for
        // pictures as for media files.
        doc["streams"] = Json::Array();
        doc["picture"] = Json::Object({{"kind", facts.kind},
                                       {"width", facts.width},
                                       {"height", facts.height},
                                       {"orientation", facts.orientation},
                                       {"transparency", facts.transparency}});
        if (wantFrame)
            doc["frame"] = Json::Object({{"index", frame}, {"out", out}});
        PrintJson(doc);
    } else {
        std::string line = "picture: " + facts.kind + ", " + std::to_string(facts.width) + " x " +
                           std::to_string(facts.height);
        // EXIF orientation 1 means already upright, so only values above 1 are mentioned.
        if (facts.orientation > 1)
            line += ", turned upright (EXIF orientation " + std::to_string(facts.orientation) + ")";
        if (facts.transparency)
            line += ", with transparency";
        printf("%s\n%s\n", path.c_str(), line.c_str());
        if (wantFrame)
            printf("frame 0 written to %s\n", out.c_str());
    }
    return 0;
}

int Probe(const std::string& path, bool json, bool wantFrame, int64_t frame,
          const std::string& out) {
    if (!FileExists(path))
        return CliFail("cannot probe " + path + ": no such file");
    {
        // Pictures first: a picture of a known kind that does not read is
        // refused for what is wrong with it, not for lacking streams.
        RefPtr<Dib> picture = new Dib;
        PictureFacts facts;
        std::string why;
        // A successful load goes straight to ProbePicture, and no media reader is tried.
        if (LoadPictureFile(*picture, path, &why, &facts))
            return ProbePicture(path, *picture, facts, json, wantFrame, frame, out);
        // A non-empty kind means the picture reader recognised the file but failed to read it.
        // That reason is given instead of falling through to the stream search.
        if (!facts.kind.empty())
            return CliFail("cannot probe " + path + ": " + why);
    }
    Json streams = Json::Array();
    RefPtr<MediaFile> video;
    // Why the first stream of each kind did not open: the readers' reasons.
    std::string why;
    // Records whether why came from a reader that recognised the file. Only such a reason is shown
    // to the user; otherwise a generic message is used.
    bool knew = false;
    for (int32_t kind : {MediaFile::kindVideo, MediaFile::kindAudio}) {
        // Stream indices are tried upward from 0 until the first one that does not open, and at
        // most kMaxStreams of each kind are tried. A failure after index 0 just means there are no
        // more streams.
        for (int32_t i = 0; i < kMaxStreams; ++i) {
            RefPtr<MediaFile> file = OpenMediaFile(path, kind, i);
            if (!file->IsOpen()) {
                // Only a failure at index 0 is recorded. The first reason is kept until a reader
                // that knew the file gives one, and after that no later reason replaces it. For
                // example, video fails without knowing the file and sound fails knowing it: the
                // sound reason is the one shown.
                if (i == 0 && ((file->OpenKnewTheFile() && !knew) || why.empty())) {
                    why = file->GetOpenError();
                    knew = file->OpenKnewTheFile();
                }
                break;
            }
            streams.Push(StreamJson(*file));
            // Only the first video stream is kept, because --frame always decodes from it.
            if (kind == MediaFile::kindVideo && i == 0)
                video = file;
        }
    }
    if (streams.Empty())
        return CliFail("cannot probe " + path + ": " +
                       (knew && !why.empty() ? why : "not an AVI or WAVE file that can be read"));

    if (wantFrame) {
        if (!video)
            return CliFail(path + " has no video stream to take frame " + std::to_string(frame) +
                           " from");
        // Frames are numbered from 0, so frame == sample count is already past the end. With 250
        // frames, frame 250 is refused.
        if (frame >= video->GetSampleCount())
            return CliFail(path + " has " + std::to_string(video->GetSampleCount()) +
                           " frames; there is no frame " + std::to_string(frame));
        RefPtr<Dib> picture = video->GetFrame(frame);
        // A frame error message from the reader is preferred. Without one, the user is pointed to
        // the diagnostics log, where the codecs write their own messages.
        if (!picture && !video->GetFrameError().empty())
            return CliFail("cannot decode frame " + std::to_string(frame) + " of " + path + ": " +
                           video->GetFrameError());
        if (!picture)
            return CliFail("cannot decode frame " + std::to_string(frame) + " of " + path +
                           " (see the diagnostics log, " + LogPath() + ")");
        if (!picture->SaveToFile(out))
            return CliFail("cannot write " + out);
    }

    if (json) {
        Json doc;
        doc["file"] = path;
        doc["streams"] = streams;
        if (wantFrame)
            doc["frame"] = Json::Object({{"index", frame}, {"out", out}});
        PrintJson(doc);
    } else {
        PrintText(path, streams);
        if (wantFrame)
            printf("frame %lld written to %s\n", static_cast<long long>(frame), out.c_str());
    }
    return 0;
}

int RunProbe(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        printf("Usage: orvik probe FILE [--json] [--frame N --out PICTURE.bmp]\n\n"
               "Shows what Orvik's media readers see in an AVI or WAVE file: for each video\n"
               "and sound stream its kind, compression code, frame rectangle, rate (frames or\n"
               "samples per second), first sample, sample count, data rate (bytes per second\n"
               "of video) and sound format. Of a picture (BMP, JPEG, PNG, WebP, GIF, TIFF) it\n"
               "shows the kind and the upright size; its one frame is frame 0.\n\n"
               "  --json           print the same as JSON\n"
               "  --frame N        decode frame N (from 0) of the first video stream ...\n"
               "  --out FILE       ... and write it to FILE as a 24-bit bitmap\n\n"
               "A file that does not open gives a one-line message naming the reason and\n"
               "exit status 1; the readers' and the codecs' own messages go to the\n"
               "diagnostics log (Message.log).\n");
        return 0;
    }
    std::string path, out;
    bool json = false, wantFrame = false;
    int64_t frame = 0;
    // Arguments may come in any order. --frame and --out consume the next argument as their value,
    // even if that value starts with '-'.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--frame" || a == "--out") {
            if (i + 1 >= args.size())
                return CliFail(a + " needs a value; see `orvik probe --help`");
            const std::string& v = args[++i];
            if (a == "--out") {
                out = v;
            } else if (!ParseFrame(v, frame)) {
                return CliFail("--frame takes a frame number, not '" + v + "'");
            } else {
                wantFrame = true;
            }
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return CliFail("unknown option '" + a + "'; see `orvik probe --help`");
        } else if (path.empty()) {
            path = a;
        } else {
            return CliFail("probe takes one file; see `orvik probe --help`");
        }
    }
    if (path.empty())
        return CliFail("probe needs a file; see `orvik probe --help`");
    // Both --frame and --out must be given, or neither. --out alone or --frame alone is refused
    // here, before the headless run starts.
    if (wantFrame != !out.empty())
        return CliFail("--frame and --out go together; see `orvik probe --help`");
    // Inside the application core, as every command: the readers' reasons
    // (and the codec library's own lines) go to its diagnostics log.
    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    int status = Probe(path, json, wantFrame, frame, out);
    // Media files are released before Finish, while the headless run still exists.
    ReleaseMediaFiles();
    return run.Finish(status);
}

// A namespace-scope object, so the command is added to the command list during static
// initialisation, before main runs.
const CliCommandRegistrar registrar{{"probe", "probe FILE [--json] [--frame N --out F]",
                                     "show the streams of an AVI or WAVE file; decode a frame",
                                     &RunProbe}};

} // namespace

} // namespace orvik
