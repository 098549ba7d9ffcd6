/*
 * Implements a scene made of a nested list of clips. Copying clones the list, and loading rejects
 * a group that holds itself, found by a recursive search of nested groups. Rendering to a working
 * file goes through a GroupRenderer built by a factory kept in the shared services. Render starts
 * it, PollRender is called until it reports false, and CancelRender stops it and deletes the
 * working file. The destructor cancels any render still running.
 */
#include "model/CompoundAsset.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/archive/Archive.h"

#include "platform/fs/Places.h"

#include <cstdio>
#include <set>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(CompoundAsset, Scene, kVersionableSchema | 1)

namespace {

// This is a depth-first search. The `seen` set stops a list from being visited twice, so cycles
// and shared lists end, and a null list yields false.
bool ContainsIn(const ClipList* list, const Asset* asset, std::set<const ClipList*>& seen) {
    if (!list || !seen.insert(list).second)
        return false;
    for (auto& clip : list->GetClips()) {
        const Asset* a = clip->GetAsset();
        if (a == asset)
            return true;
        if (auto* group = DynamicCast<const CompoundAsset>(a))
            if (ContainsIn(group->GetClips(), asset, seen))
                return true;
    }
    return false;
}
} // namespace

void GroupRenderer::SetFactory(Factory factory) {
    TheServices().groupRendererFactory = std::move(factory);
}

std::unique_ptr<GroupRenderer> GroupRenderer::Make() {
    const Factory& factory = TheServices().groupRendererFactory;
    // With no factory set this yields null, and Render then fails.
    return factory ? factory() : nullptr;
}

CompoundAsset::CompoundAsset() : clips_(new ClipList) {}

// A null list is replaced by an empty one. The duration is taken from the list's end.
CompoundAsset::CompoundAsset(ClipList* clips) : clips_(clips ? clips : new ClipList) {
    duration_ = clips_->GetEnd();
}

CompoundAsset::CompoundAsset(const CompoundAsset& other)
    : Scene(other), clips_(other.clips_ ? other.clips_->CloneList() : new ClipList) {}

CompoundAsset::~CompoundAsset() {
    CancelRender();
}

RefObject* CompoundAsset::Clone() const {
    return new CompoundAsset(*this);
}

void CompoundAsset::SetClips(ClipList* clips) {
    clips_ = clips ? clips : new ClipList;
    duration_ = clips_->GetEnd();
}

bool CompoundAsset::Contains(const Asset* asset) const {
    std::set<const ClipList*> seen;
    return ContainsIn(clips_.get(), asset, seen);
}

void CompoundAsset::Fields(FieldVisitor& v) {
    Scene::Fields(v);
    v.Object("clips", clips_, int64_t{clips_ ? clips_->GetCount() : 0});
    if (!v.IsLoading())
        return;
    // After loading, the group always has a list, even an empty one.
    if (!clips_)
        clips_ = new ClipList;
    // A group that holds itself would play forever and never be freed.
    if (Contains(this)) {
        // The cyclic list is dropped before throwing, so the object left behind holds an empty
        // group.
        clips_ = new ClipList;
        throw ArchiveException(ArchiveException::badClass, "a group of clips that holds itself");
    }
}

bool CompoundAsset::IsEqual(const Asset* other) const {
    auto* group = DynamicCast<const CompoundAsset>(other);
    // Equality needs the base fields to match, the other asset to be a group, and the same clips.
    return Asset::IsEqual(other) && group && clips_->IsSameAs(group->clips_.get());
}

void CompoundAsset::DeleteRenderedFile() {
    // Only a file in the working area is deleted, but both names are cleared either way.
    Refresh();
    std::string name = GetFileName();
    if (!name.empty()) {
        AssetManager* m = AssetManager::Instance();
        if (m && m->IsWorkingFilePath(name) && !m->DeleteWorkingFile(name))
            LogMessage("CompoundAsset: can't delete '%s'\n", name.c_str());
    }
    SetWorkingFileName(std::string());
    SetFileName(std::string());
}

bool CompoundAsset::Render() {
    DeleteRenderedFile();
    AssetManager* m = AssetManager::Instance();
    if (!m)
        return false;
    // The extension comes from the resource text, or `.avi` when that is empty.
    std::string path = m->NewCaptureWorkingFileName(ResourceText(kTextVideoExtension).empty()
                                                        ? std::string(".avi")
                                                        : ResourceText(kTextVideoExtension));
    SetFileName(path);
    // Any earlier maker is released before a new one is made.
    maker_.reset();
    maker_ = GroupRenderer::Make();
    if (!maker_) {
        LogMessage("CompoundAsset::Render: no file maker\n");
        return false;
    }
    // Renders the whole list, up to its end.
    return maker_->Start(path, *clips_, clips_->GetEnd());
}

bool CompoundAsset::PollRender() {
    if (!maker_)
        return false;
    // Returns true while the render runs. Once it has stopped, the maker is finished and released,
    // and later calls return false.
    if (maker_->IsRunning())
        return true;
    maker_->Finish();
    maker_.reset();
    return false;
}

void CompoundAsset::CancelRender() {
    if (!maker_)
        return;
    // The partial file goes only if it lies in the working area; the file name is kept.
    maker_->Stop();
    maker_.reset();
    std::string name = GetFileName();
    if (AssetManager* m = AssetManager::Instance())
        if (!name.empty() && m->IsWorkingFilePath(name))
            m->DeleteWorkingFile(name);
}

Time CompoundAsset::GetRenderProgress() {
    if (maker_)
        return maker_->Progress();
    std::string name = GetFileName();
    // With no render running, progress is the full duration if the file exists, else 0.
    return !name.empty() && FileExists(name) ? duration_ : 0;
}

} // namespace orvik
