/*
 * Makes a motion-JPEG AVI in pieces instead of through one graph. Plan keeps as copied pieces the
 * stretches whose scene file already holds pictures laid out as the compressor's own, and cuts the
 * stretches between them into rendered pieces where a cut shows no change; an empty plan means the
 * making is not done this way. Run, on the thread Start begins, renders the sound and each
 * rendered piece into working files, at most two picture graphs at once. Join then copies every
 * picture in movie order into the output with the sound interleaved, and the working files are
 * removed. The counters Position reads and the error under lock_ are shared with other threads;
 * Stop, also called by the destructor, sets stop_ and joins.
 */
#include "output/PieceMaking.h"

#include "base/DiagnosticsLog.h"
#include "base/FrameTime.h"
#include "base/Timecode.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/Scene.h"
#include "output/AviFileMaker.h"
#include "output/FileWriterConnection.h"
#include "output/TapeSegments.h"
#include "platform/avi/AviFile.h"
#include "platform/avi/AviStream.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/FourCC.h"
#include "platform/avi/WaveReader.h"
#include "platform/codec/MjpegCompressor.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <unistd.h>

namespace orvik {

namespace {

// Scenes are looked for on track 0. Track 1 is the only other track CutsCleanly looks at, and only
// graphics may run across a cut there.
constexpr int32_t kPictureTrack = 0;
constexpr int32_t kOverlayTrack = 1;
// Rendered stretches are cut into pieces of at least this many frames, so
// that two render at once; a graph's start costs about as much as a few
// frames.
constexpr Time kMinPiece = 45;
// Pieces rendered at once (each graph already reads and compresses on two
// threads).
constexpr size_t kRenderAtOnce = 2;

uint32_t MjpgCode() {
    return MakeFourCC("MJPG");
}

// One picture of a stream, as stored.
bool ReadChunk(AviStream& stream, int64_t sample, std::vector<uint8_t>& out) {
    // The stored size sizes the buffer. An empty sample, a read that returns other than one
    // sample, or zero bytes read all count as failure.
    uint32_t bytes = 0;
    if (!stream.SampleBytes(sample, bytes) || bytes == 0)
        return false;
    out.resize(bytes);
    size_t got = 0;
    int64_t n = 0;
    if (!stream.Read(sample, 1, out.data(), out.size(), &got, &n) || n != 1)
        return false;
    out.resize(got);
    return got > 0;
}

// The engine's place for a scene clip: its start and in point in media
// time (a clone, so the movie's own clip keeps whatever nudges it has).
struct ScenePlace {
    int64_t start = 0, in = 0;
};

ScenePlace PlaceOf(const Clip& scene) {
    RefPtr<Clip> c(scene.CloneClip());
    c->ComputeMediaTimes();
    return {c->GetMediaStart(), c->GetMediaOffset()};
}

// The picture of the scene's file the movie's graph shows at movie frame t.
int64_t SceneSampleAt(const ScenePlace& place, Time t, const AviStream& stream) {
    // The movie frame's media time, taken relative to the clip's media start and moved by its in
    // point, becomes a sample number at the stream's own rate and scale.
    const AviStreamInfo& info = stream.Info();
    const int64_t pos = Timecode::ToMediaTime(t);
    return FrameTime::FrameAt(place.in + (pos - place.start), info.dwRate, info.dwScale);
}

// The scene clip of track 0 that plays [from, to) when its pictures may be
// copied as they are into a file of `format`: a plain scene (not reversed,
// not faded, no rendered stand-in) whose file is a motion-JPEG AVI at the
// format's exact size and rate, its pictures laid out as the compressor
// lays its own. Null otherwise.
RefPtr<Clip> CopyableScene(ClipList& list, Time from, Time to, const MovieFormat& format) {
    Clip* scene = list.FindAt(from, from, kPictureTrack, Asset::kindScene, 0, false);
    if (!scene || scene->GetStart() > from || scene->GetEnd() < to || scene->IsReversed() ||
        scene->IsFadeIn() || scene->IsFadeOut() || !DynamicCast<const Scene>(scene->GetAsset()) ||
        scene->GetPlaybackFileName() != scene->GetFileName() || scene->GetFileName().empty())
        return nullptr;
    AviFile file;
    if (!file.Open(scene->GetFileName()))
        return nullptr;
    AviStream* stream = file.FindStream(MakeFourCC("vids"), 0);
    const BitmapInfoHeader* h = stream ? stream->Video() : nullptr;
    // FourCCUpper lets a lower-case code match. The height is compared without its sign, because a
    // negative height only marks the row order.
    if (!h || FourCCUpper(h->compression) != MjpgCode() || h->width != format.width ||
        std::abs(h->height) != format.height)
        return nullptr;
    const AviStreamInfo& info = stream->Info();
    // Zero rates are refused here so the cross products below compare real fractions.
    if (info.dwRate == 0 || info.dwScale == 0 || format.rate <= 0 || format.scale <= 0)
        return nullptr;
    // The format names NTSC's rate 29.97, which such a file keeps exactly.
    const bool ntsc = format.rate * 1000 == format.scale * 29970 &&
                      uint64_t(info.dwRate) * 1001 == uint64_t(info.dwScale) * 30000;
    if (!ntsc && uint64_t(info.dwRate) * uint64_t(format.scale) !=
                     uint64_t(format.rate) * uint64_t(info.dwScale))
        return nullptr;
    // The first, middle and last pictures copied stand for the stretch.
    const ScenePlace place = PlaceOf(*scene);
    std::vector<uint8_t> chunk;
    // to - 1 is the last frame of the stretch. Each sampled picture must lie inside the stream and
    // be laid out as the compressor's own.
    for (Time t : {from, from + (to - from) / 2, to - 1}) {
        const int64_t sample = SceneSampleAt(place, t, *stream);
        if (sample < stream->Start() || sample >= stream->Start() + stream->Length() ||
            !ReadChunk(*stream, sample, chunk) ||
            !MjpegCompressor::IsLaidOutAsOwn(chunk.data(), chunk.size(), format.width,
                                             format.height))
            return nullptr;
    }
    // The movie's clip is returned, not the clone PlaceOf uses, so Join can read its file and work
    // out its place again.
    return RefPtr<Clip>(scene);
}

// Whether a render may be cut at movie frame t: only scenes and still
// pictures (titles, graphics) run across it, none reversed or fading; a
// transition shows what it shows by where in it a frame lies.
bool CutsCleanly(ClipList& list, Time t) {
    for (const auto& c : list.GetClips()) {
        // A clip starting or ending exactly at t does not run across the cut and is skipped. Clips
        // on tracks other than 0 and 1 are ignored.
        if (c->GetStart() >= t || c->GetEnd() <= t)
            continue;
        if (c->GetTrack() != kPictureTrack && c->GetTrack() != kOverlayTrack)
            continue;
        const int kind = c->GetKind();
        // On track 1 only graphics pass. A scene there, or any other kind on either track, refuses
        // the cut.
        if ((kind != Asset::kindScene && kind != Asset::kindGraphic) ||
            (kind == Asset::kindScene && c->GetTrack() != kPictureTrack) || c->IsReversed() ||
            c->IsFadeIn() || c->IsFadeOut())
            return false;
    }
    return true;
}

// Cuts a rendered stretch into pieces of about `size` frames where it cuts
// cleanly.
void AddRendered(std::vector<PieceMaking::Piece>& pieces, ClipList& list, Time from, Time to,
                 Time size) {
    // Example: [0, 100) with size 45 looks for a cut at 45 to 55. A clean 45 gives [0, 45), and
    // since 55 frames are fewer than 90, the rest stays one piece [45, 100). With no clean frame,
    // the whole remainder is one piece.
    while (to - from >= 2 * size) {
        Time cut = 0;
        for (Time t = from + size; t <= to - size; ++t)
            if (CutsCleanly(list, t)) {
                cut = t;
                break;
            }
        if (!cut)
            break;
        pieces.push_back({from, cut, nullptr});
        from = cut;
    }
    pieces.push_back({from, to, nullptr});
}

} // namespace

std::vector<PieceMaking::Piece> PieceMaking::Plan(const MovieFormat& format, ClipList& list,
                                                  Time length) {
    // Pieces apply only to AVI output with video and a named compressor. Any other case gets an
    // empty plan, as do the returns below.
    if (!format.includeVideo || length <= 0 || format.videoCompressor.empty() ||
        FileWriterConnection::ExtensionOf(format.path) != ".avi")
        return {};
    std::string why;
    std::unique_ptr<VideoCompressor> codec =
        VideoCompressor::OpenByName(format.videoCompressor, &why);
    // Only a motion-JPEG compressor qualifies, since copied pictures are checked against its
    // layout.
    if (!dynamic_cast<MjpegCompressor*>(codec.get()))
        return {};
    RefPtr<ClipList> segments(new ClipList());
    TapeRenders renders;
    TapeSegments::CreateVideoSegmentList(*segments, list, format, renders);
    // Copied stretches and the rendered ones between them, merged.
    std::vector<Piece> stretches;
    Time at = 0;
    for (const auto& s : segments->GetClips()) {
        const Time from = s->GetStart(), to = s->GetEnd();
        if (from != at || to <= from)
            return {}; // a gap on the video track: one graph fills it
        RefPtr<Clip> scene;
        // Segments that TapeSegments puts in a group are always rendered. A rendered segment next
        // to a rendered stretch extends it, so copies and merged renders alternate.
        if (!TapeSegments::GroupOf(s.get()))
            scene = CopyableScene(list, from, to, format);
        if (!scene && !stretches.empty() && !stretches.back().scene)
            stretches.back().to = to;
        else
            stretches.push_back({from, to, scene});
        at = to;
    }
    // The segments must reach exactly to the movie's length, or the plan is empty.
    if (at != length)
        return {};
    Time rendered = 0;
    for (const Piece& p : stretches)
        rendered += p.scene ? 0 : p.to - p.from;
    // Pieces aim at an eighth of the rendered frames, but no fewer than kMinPiece: 800 rendered
    // frames give pieces of 100, and 200 give 45.
    const Time size = std::max(kMinPiece, rendered / 8);
    std::vector<Piece> pieces;
    for (const Piece& p : stretches) {
        if (p.scene)
            pieces.push_back(p);
        else
            AddRendered(pieces, list, p.from, p.to, size);
    }
    const bool copies = std::any_of(pieces.begin(), pieces.end(), [](auto& p) { return p.scene; });
    // Without any copy, pieces only help when at least two can render at once.
    if (!copies && pieces.size() < 2)
        return {};
    return pieces;
}

// A graph rendering one piece (or the sound) into its file.
struct PieceMaking::Job {
    int piece = -1; // -1: the sound
    // frames is the count the piece's file must hold. list is the whole movie for the sound, and a
    // copy of the piece's range otherwise.
    Time frames = 0;
    std::unique_ptr<FileGraphOwner> graph;
    std::unique_ptr<FileWriterConnection> connection;
    RefPtr<ClipList> list;
};

PieceMaking::PieceMaking(const MovieFormat& format, RefPtr<ClipList> list, Time length,
                         std::vector<Piece> pieces, std::string outputPath,
                         CompressorList& compressors, FileGraphOwnerFactory factory)
    : format_(format), list_(std::move(list)), length_(length), pieces_(std::move(pieces)),
      outputPath_(std::move(outputPath)), compressors_(compressors), factory_(std::move(factory)) {
    // There is one working-file name per piece, left empty for copied pieces. renderTotal_ counts
    // the frames to render and feeds Position.
    pieceFiles_.resize(pieces_.size());
    for (const Piece& p : pieces_)
        renderTotal_ += p.scene ? 0 : p.to - p.from;
}

PieceMaking::~PieceMaking() {
    Stop();
}

void PieceMaking::Start() {
    // The thread reads this object's members, so Stop must join it before the object goes; the
    // destructor does so.
    worker_ = std::thread([this] { Run(); });
}

void PieceMaking::Stop() {
    // stop_ is polled by the render loop and by each picture of Join.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

std::string PieceMaking::Error() const {
    std::lock_guard lock(lock_);
    return error_;
}

Time PieceMaking::Position() const {
    // Rendering and joining, each frame counted once in each.
    const int64_t work = renderTotal_ + length_;
    if (work <= 0)
        return 0;
    const int64_t done = rendered_.load() + joined_.load();
    // Example: 600 frames to render in a 1000-frame movie make 1600 units of work; 600 rendered
    // and 200 joined give 800 * 1000 / 1600 = 500.
    return static_cast<Time>(std::min<int64_t>(length_, done * length_ / work));
}

int64_t PieceMaking::CopiedFrames() const {
    int64_t n = 0;
    for (const Piece& p : pieces_)
        n += p.scene ? p.to - p.from : 0;
    return n;
}

void PieceMaking::Fail(const std::string& reason) {
    // The working files are the making's own; the person knows the output.
    std::string why = reason;
    // Every working name and the output path are replaced by the format's path. Empty names are
    // skipped, since an empty string is found at every place and the loop would not end. Only the
    // first error is kept.
    std::vector<std::string> names = pieceFiles_;
    names.push_back(soundFile_);
    names.push_back(outputPath_);
    for (const std::string& name : names)
        for (size_t at; !name.empty() && (at = why.find(name)) != std::string::npos;)
            why.replace(at, name.size(), format_.path);
    {
        std::lock_guard lock(lock_);
        if (error_.empty())
            error_ = why;
    }
    LogMessage("PieceMaking: %s\n", why.c_str());
    state_ = State::kFailed;
}

void PieceMaking::RemoveFiles() {
    // Names are cleared once unlinked, so a second call removes nothing twice. The output itself
    // is kept.
    for (std::string& f : pieceFiles_) {
        if (!f.empty())
            ::unlink(f.c_str());
        f.clear();
    }
    if (!soundFile_.empty())
        ::unlink(soundFile_.c_str());
    soundFile_.clear();
}

void PieceMaking::Run() {
    // The working files go whether the making succeeded or not. A failure already reported by Fail
    // keeps its reason; any other stop is reported as stopped.
    const bool ok = RenderAll() && Join();
    RemoveFiles();
    if (ok)
        state_ = State::kDone;
    else if (state_ != State::kFailed)
        Fail("the making was stopped");
}

bool PieceMaking::RenderAll() {
    // The working files beside the output (same disk, found again by the
    // next making when this one is killed).
    const std::string ext = FileWriterConnection::ExtensionOf(format_.path);
    // base is the output path without its extension; the working files take their names from it.
    const std::string base = format_.path.substr(0, format_.path.size() - ext.size());
    std::vector<int> queue;
    // The sound, index -1, is queued first, then the rendered pieces in order. Copied pieces need
    // no graph.
    if (format_.includeAudio)
        queue.push_back(-1);
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (!pieces_[i].scene)
            queue.push_back(static_cast<int>(i));
    std::vector<std::unique_ptr<Job>> running;
    size_t next = 0;
    auto start = [&](int piece) -> bool {
        auto job = std::make_unique<Job>();
        job->piece = piece;
        MovieFormat f = format_;
        std::string& path = piece < 0 ? soundFile_ : pieceFiles_[piece];
        // The name is stored at once, so RemoveFiles and Fail know it even when a later step
        // fails.
        path = AviFileMaker::NewWorkingFile(base + (piece < 0 ? ".wav" : ext));
        if (path.empty()) {
            Fail("cannot write into the folder of " + format_.path);
            return false;
        }
        f.path = path;
        // The sound graph plays the whole list without video; a piece graph plays only its range,
        // without sound.
        if (piece < 0) {
            f.includeVideo = 0;
            job->list = list_;
        } else {
            f.includeAudio = 0;
            job->frames = pieces_[piece].to - pieces_[piece].from;
            job->list = AviFileMaker::CopyRange(*list_, pieces_[piece].from, pieces_[piece].to);
        }
        job->connection = std::make_unique<FileWriterConnection>(f, path, compressors_);
        job->graph = factory_ ? factory_() : nullptr;
        FileWriterConnection* connection = job->connection.get();
        // With no factory there is no graph, which fails the same way as a graph that cannot be
        // built.
        if (!job->graph ||
            !job->graph->MakeFile(
                f, *job->list,
                [connection](mf::FilterGraph& graph, mf::BaseFilter* video, mf::BaseFilter* audio) {
                    return connection->Connect(graph, video, audio);
                })) {
            Fail("could not create the file graph");
            return false;
        }
        if (!job->graph->StartFile()) {
            const std::string why = job->graph->StartError();
            Fail(why.empty() ? "could not start the file graph" : why);
            return false;
        }
        running.push_back(std::move(job));
        return true;
    };
    auto finish = [&](Job& job) -> bool {
        job.graph->Cleanup();
        if (!job.connection->ClosedCleanly()) {
            std::string why = job.connection->Error();
            Fail("the file was not finished" + (why.empty() ? std::string() : ": " + why));
            return false;
        }
        if (job.piece < 0)
            return true;
        // A piece's file is opened again and must hold exactly its frames. rendered_ grows only
        // after this check.
        AviFile made;
        AviStream* stream =
            made.Open(pieceFiles_[job.piece]) ? made.FindStream(MakeFourCC("vids"), 0) : nullptr;
        if (!stream || stream->Length() != job.frames) {
            Fail("a rendered stretch at " + Timecode::Format(pieces_[job.piece].from) + " holds " +
                 std::to_string(stream ? stream->Length() : 0) + " pictures, not " +
                 std::to_string(job.frames));
            return false;
        }
        rendered_ += job.frames;
        return true;
    };
    bool ok = true;
    while (ok && (next < queue.size() || !running.empty())) {
        if (stop_) {
            ok = false;
            break;
        }
        // The sound takes little of a core: it runs beside the pictures.
        auto videoJobs = std::count_if(running.begin(), running.end(),
                                       [](const auto& j) { return j->piece >= 0; });
        // The sound starts whatever the count; pictures wait until fewer than kRenderAtOnce
        // picture jobs run. Example: with nothing running and a queue of [-1, 0, 1, 2], the sound
        // and pieces 0 and 1 start, and piece 2 waits.
        while (ok && next < queue.size() &&
               (queue[next] < 0 || size_t(videoJobs) < kRenderAtOnce)) {
            ok = start(queue[next]);
            videoJobs += queue[next] >= 0;
            ++next;
        }
        // An aborted graph fails the making with its connection's error. A graph that has stopped
        // running is finished and removed.
        for (auto it = running.begin(); ok && it != running.end();) {
            Job& job = **it;
            if (job.graph->Aborted()) {
                const std::string why = job.connection->Error();
                Fail(why.empty() ? "the graph stopped on an error" : why);
                ok = false;
            } else if (!job.graph->IsRunning()) {
                ok = finish(job);
                it = running.erase(it);
                continue;
            }
            ++it;
        }
        if (ok)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On failure or stop, graphs still running are cleaned up before returning.
    for (auto& job : running)
        job->graph->Cleanup();
    return ok;
}

bool PieceMaking::Join() {
    std::string why;
    // The compressor is opened only for the header its output would have; the pictures themselves
    // are copied as stored.
    std::unique_ptr<VideoCompressor> codec =
        VideoCompressor::OpenByName(format_.videoCompressor, &why);
    if (!codec) {
        Fail("cannot open the video compressor \"" + format_.videoCompressor + "\": " + why);
        return false;
    }
    AviWriter writer;
    if (!writer.Open(outputPath_)) {
        Fail(writer.Error());
        return false;
    }
    uint32_t rate = static_cast<uint32_t>(format_.rate),
             scale = static_cast<uint32_t>(format_.scale);
    // The rate is reduced, so 2500/100 is written as 25/1.
    const uint32_t g = std::gcd(rate, scale);
    rate /= g;
    scale /= g;
    const BitmapInfoHeader header = codec->OutputFormat(format_.width, format_.height);
    writer.SetVideoStream(header.compression, header, rate, scale);
    writer.SetFrameAspectOf(header.width, header.AbsHeight());
    WaveReader sound;
    int64_t soundFrames = 0, soundGiven = 0;
    uint32_t block = 1;
    if (format_.includeAudio) {
        if (!sound.Open(soundFile_)) {
            Fail("the movie's sound could not be read back: " + sound.Error());
            return false;
        }
        writer.SetSoundStream(sound.Format());
        // block is the size of one sample frame, kept at least 1 so the divisions below stay
        // defined.
        block = std::max<uint32_t>(1, sound.Format().blockAlign);
        soundFrames = static_cast<int64_t>(sound.DataSize() / block);
    }
    std::vector<uint8_t> buffer;
    // Gives the sound up to sample frame `until`.
    auto giveSound = [&](int64_t until) {
        // Sound is given in runs of at most 65536 sample frames. A short read or a failed write
        // stops it.
        until = std::min(until, soundFrames);
        while (soundGiven < until) {
            const int64_t n = std::min<int64_t>(until - soundGiven, 1 << 16);
            buffer.resize(static_cast<size_t>(n) * block);
            const size_t got = sound.ReadData(static_cast<uint64_t>(soundGiven) * block,
                                              buffer.data(), buffer.size());
            if (got != buffer.size())
                return false;
            if (!writer.WriteSound(buffer.data(), got))
                return false;
            soundGiven += n;
        }
        return true;
    };
    // Without sound the rate is 0, so each giveSound call asks for nothing.
    const int64_t soundRate = format_.includeAudio ? sound.Format().samplesPerSec : 0;
    std::map<std::string, std::unique_ptr<AviFile>> files;
    // Files are opened once per path and kept open, as several pieces may copy from the same scene
    // file.
    auto streamOf = [&](const std::string& path) -> AviStream* {
        std::unique_ptr<AviFile>& f = files[path];
        if (!f) {
            f = std::make_unique<AviFile>();
            if (!f->Open(path))
                return nullptr;
        }
        return f->FindStream(MakeFourCC("vids"), 0);
    };
    std::vector<uint8_t> chunk;
    Time frame = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        const std::string& path = p.scene ? p.scene->GetFileName() : pieceFiles_[i];
        AviStream* stream = streamOf(path);
        if (!stream) {
            Fail("cannot read the pictures of " + path);
            return false;
        }
        const ScenePlace place = p.scene ? PlaceOf(*p.scene) : ScenePlace{};
        for (Time t = p.from; t < p.to; ++t, ++frame) {
            if (stop_)
                return false;
            // A copied piece maps each movie frame to a sample of the scene file; a rendered
            // piece's file is read from its own first sample on.
            const int64_t sample =
                p.scene ? SceneSampleAt(place, t, *stream) : stream->Start() + (t - p.from);
            if (!ReadChunk(*stream, sample, chunk)) {
                Fail("cannot read picture " + std::to_string(sample) + " of " + path);
                return false;
            }
            // The sound up to this frame's start goes first, as the graph's
            // writer takes it.
            using Wide = __int128;
            // The sound up to the frame's start is frame * scale / rate seconds times the sample
            // rate, worked in 128 bits. At 25/1 and 48000 Hz, frame 10 gives 19200 sample frames.
            if (!giveSound(static_cast<int64_t>(Wide(frame) * scale * soundRate / rate)) ||
                !writer.WriteVideo(chunk.data(), chunk.size(), true)) {
                i = pieces_.size(); // the reason comes with the closing
                break;
            }
            ++joined_;
            // The byte count is refreshed every 32 frames, when the low five bits of frame are
            // zero.
            if ((frame & 31) == 0)
                bytes_ = static_cast<int64_t>(writer.BytesWritten());
        }
    }
    // Sound after the last picture's start is written before the streams are ended.
    giveSound(soundFrames);
    writer.EndVideo();
    writer.EndSound();
    // The size is taken before Close, and bytes_ gets it only once Close succeeds.
    const int64_t written = static_cast<int64_t>(writer.BytesWritten());
    if (!writer.Close()) {
        const std::string error = writer.Error();
        Fail("the file was not finished" + (error.empty() ? std::string() : ": " + error));
        return false;
    }
    bytes_ = written;
    return true;
}

} // namespace orvik
