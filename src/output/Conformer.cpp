#include "output/Conformer.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "model/Asset.h"
#include "model/AssetManager.h"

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
    return asset && asset->CopyOnTrim() && asset->GetRenderedFileName().empty();
}

bool Conformer::CannotConform(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset || !asset->GetRenderedFileName().empty())
        return false;
    int kind = asset->GetKind();
    return kind == Asset::kindCd || kind == Asset::kindMidi;
}

std::vector<RefPtr<Clip>> Conformer::Unconformable() const {
    std::vector<RefPtr<Clip>> out;
    if (list)
        for (const auto& c : list->GetClips())
            if (c->GetStart() < rangeEnd && c->GetEnd() > rangeStart && CannotConform(*c))
                out.push_back(RefPtr<Clip>(c.get()));
    return out;
}

Clip* Conformer::FindNextToConform() {
    if (!list)
        return nullptr;
    for (const auto& c : list->GetClips())
        // A clip of no length has no sound to make.
        if (InRange(*c) && NeedsConforming(*c) && c->GetDuration() > 0)
            return c.get();
    return nullptr;
}

int Conformer::ConformNext() {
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
        conformError_ = "the sound of \"" + asset->GetName() + "\" cannot be made into a file yet";
        LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
        StopConforming();
        return 0;
    }
    // Generated music: the music service makes the piece's sound file.
    renderFileName.clear();
    asset->GetAudioFile();
    if (asset->GetRenderedFileName().empty()) {
        conformFailed_ = true;
        conformError_ = "the music \"" + asset->GetName() + "\" could not be made";
        LogMessage("Conformer::ConformNext: %s\n", conformError_.c_str());
        StopConforming();
        return 0;
    }
    return 1;
}

void Conformer::StopConforming() {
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
