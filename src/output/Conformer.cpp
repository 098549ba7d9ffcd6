#include "output/Conformer.h"

#include "audio/WaveRenderer.h"
#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "base/Timecode.h"
#include "edit/Questions.h"
#include "media/CdDevice.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/CdAsset.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orvik {

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

Conformer::~Conformer() = default;

bool Conformer::InRange(const Clip& clip) const {
    // A clip that ends exactly at the end of the stretch is inside it.
    return clip.GetStart() >= rangeStart && clip.GetEnd() <= rangeEnd;
}

void Conformer::SetList(ClipList* clips, Time start, Time end, int32_t a, int32_t b) {
    list = RefPtr<ClipList>(clips);
    rangeStart = start;
    rangeEnd = end != 0 || !clips ? end : clips->GetEnd();
    valueA = a;
    valueB = b;
    currentClip = RefPtr<Clip>();
    conformFailed_ = false;
    conformError_.clear();
    Time total = 0;
    if (clips)
        for (const auto& c : clips->GetClips())
            if (InRange(*c) && NeedsConforming(*c))
                total += c->GetDuration();
    conformTotal = total;
    conformedTime = 0;
}

bool Conformer::NeedsConforming(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset || !asset->GetRenderedFileName().empty())
        return false;
    // CD audio and generated music copy on trim; a MIDI file is rendered
    // into sound for the movie too.
    return asset->CopyOnTrim() || asset->GetKind() == Asset::kindMidi;
}

bool Conformer::CannotConform(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset || !asset->GetRenderedFileName().empty())
        return false;
    return asset->GetKind() == Asset::kindCd && !TheServices().cdDevice;
}

std::vector<RefPtr<Clip>> Conformer::Unconformable() const {
    std::vector<RefPtr<Clip>> out;
    if (list)
        for (const auto& c : list->GetClips())
            if (c->GetStart() < rangeEnd && c->GetEnd() > rangeStart && CannotConform(*c))
                out.push_back(RefPtr<Clip>(c.get()));
    return out;
}

namespace {

// Whether the clip can be conformed now: its CD is the one in the drive (a
// clip that does not play from a CD counts as available).
bool Available(const Clip& clip) {
    auto* cd = DynamicCast<CdAsset>(clip.GetAsset());
    if (!cd)
        return true;
    const Services::InsertedCdProbe& inserted = TheServices().insertedCdProbe;
    return inserted && inserted() == cd->GetCdName();
}

} // namespace

Clip* Conformer::FindNextToConform() {
    if (!list)
        return nullptr;
    Clip* first = nullptr;
    for (const auto& c : list->GetClips()) {
        // A clip of no length has no sound to make.
        if (!InRange(*c) || !NeedsConforming(*c) || c->GetDuration() <= 0)
            continue;
        if (Available(*c))
            return c.get();
        if (!first)
            first = c.get();
    }
    return first;
}

namespace {

// What a message calls a sound: its name, or the file it comes from (a MIDI
// file's clip has no name of its own).
std::string SoundName(const Asset& asset) {
    std::string name = asset.GetName();
    if (name.empty())
        name = asset.GetFileName();
    return name;
}

} // namespace

int Conformer::ConformNext() {
    // A recording still running (a renderer that records as the clock runs).
    if (renderer && renderer->IsRunning())
        return 1;
    if (currentClip) {
        Asset* asset = currentClip->GetAsset();
        if (asset && !renderFileName.empty() && asset->GetRenderedFileName().empty())
            asset->SetRenderedFileName(renderFileName);
        conformedTime += currentClip->GetDuration();
        currentClip = RefPtr<Clip>();
    }
    Clip* next = FindNextToConform();
    if (!next) {
        StopConforming();
        return 0;
    }
    currentClip = RefPtr<Clip>(next);
    Asset* asset = next->GetAsset();
    if (CannotConform(*next)) {
        conformFailed_ = true;
        conformError_ = "the sound of \"" + SoundName(*asset) + "\" cannot be made into a file";
        LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
        StopConforming();
        return 0;
    }
    const int kind = asset->GetKind();
    if (kind == Asset::kindCd || kind == Asset::kindMidi) {
        auto* cd = DynamicCast<CdAsset>(asset);
        if (cd && !EnsureCdInserted(*cd)) {
            conformFailed_ = true;
            conformError_ = "the CD \"" + asset->GetFileName() + "\" is not in the drive";
            LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
            Cancel();
            StopConforming();
            return 0;
        }
        AssetManager* assets = AssetManager::Instance();
        renderFileName = assets ? assets->NewWorkingFileName(std::string(), "conform.wav") : "";
        if (!renderer)
            renderer = std::make_unique<WaveRenderer>(nullptr, nullptr);
        renderer->SetFileName(renderFileName);
        // The sound file is made as the CD holds it; the movie's sound
        // converts it where the movie's format differs.
        WaveFormat pcm;
        pcm.tag = WaveFormat::kPcm;
        pcm.channels = 2;
        pcm.samplesPerSec = 44100;
        pcm.bitsPerSample = 16;
        pcm.blockAlign = 4;
        pcm.avgBytesPerSec = 176400;
        renderer->SetFormat(pcm);
        if (cd)
            renderer->PrepareCd(TheServices().cdDevice, cd->GetTrackNumber(), next->GetTrimStart(),
                                next->GetDuration());
        else
            renderer->PrepareMci(asset->GetFileName(), next->GetTrimStart(), next->GetDuration());
        renderer->Open();
        if (!renderer->Start()) {
            conformFailed_ = true;
            conformError_ = "the sound of \"" + SoundName(*asset) + "\" could not be made";
            LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
            renderFileName.clear();
            StopConforming();
            return 0;
        }
        return 1;
    }
    // Generated music: the music service makes the piece's sound file.
    renderFileName.clear();
    asset->GetAudioFile();
    if (asset->GetRenderedFileName().empty()) {
        conformFailed_ = true;
        conformError_ = "the music \"" + SoundName(*asset) + "\" could not be made";
        LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
        StopConforming();
        return 0;
    }
    return 1;
}

void Conformer::StopConforming() {
    // Its destruction stops a recording.
    renderer.reset();
    currentClip = RefPtr<Clip>();
    conformTotal = 0;
}

void Conformer::ReleaseList() {
    list = RefPtr<ClipList>();
}

int64_t Conformer::FreeKilobytes(const std::string& path) {
    struct stat st {};
    std::string probe =
        ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : FolderOf(path);
    // A folder not made yet will be on the disk of its nearest existing
    // parent.
    std::error_code ec;
    std::filesystem::path folder(probe);
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
           folder.has_relative_path())
        folder = folder.parent_path();
    if (!folder.empty())
        probe = folder.string();
    struct statvfs vfs {};
    if (::statvfs(probe.c_str(), &vfs) != 0)
        return -1;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize) / 1024;
}

bool Conformer::CheckFreeSpace(const std::string& targetPath, std::string& driveOut,
                               int64_t requiredKilobytes) {
    AssetManager* assets = AssetManager::Instance();
    std::string temp = assets ? assets->Folder() : FolderOf(targetPath);
    int64_t tempFree = FreeKilobytes(temp);
    int64_t targetFree = FreeKilobytes(targetPath);
    if (tempFree >= 2000 && targetFree >= requiredKilobytes)
        return true;
    driveOut = tempFree > 4999 ? FolderOf(targetPath) : temp;
    return false;
}

double Conformer::EstimateConformBytes() const {
    if (!list)
        return 0;
    double time = 0;
    for (const auto& c : list->GetClips())
        if (NeedsConforming(*c))
            time += static_cast<double>(c->GetDuration());
    MovieFormat::PcmFormat pcm = format.GetAudioFormat();
    return time * pcm.samplesPerSecond * pcm.blockAlign / Timecode::GetFramesPerSecond();
}

double Conformer::SumRenderedFileSizes() const {
    if (!list)
        return 0;
    double sum = 0;
    for (const auto& c : list->GetClips()) {
        Asset* asset = c->GetAsset();
        if (!asset || asset->GetRenderedFileName().empty())
            continue;
        struct stat st {};
        if (::stat(asset->GetRenderedFileName().c_str(), &st) == 0)
            sum += static_cast<double>(st.st_size);
    }
    return sum;
}

} // namespace orvik
