/*
 * Rewrites the media file names of a clip list when a project is saved and opened, so media beside
 * or below a project folder follow that folder when it moves. Saving runs StoreMediaPaths, which
 * makes each name absolute and, also through links, spells it under the project's folder. Opening
 * runs ResolveMediaPaths, which tries the same relative place under the folder the project was
 * opened from before the stored path. Both go through ForEachMediaFile, which walks nested groups
 * and rewrites only names that change.
 */
#include "model/MediaPaths.h"

#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "platform/fs/Places.h"

#include <filesystem>
#include <set>

namespace orvik {

namespace fs = std::filesystem;

namespace {

// When the current folder cannot be read, the normalized input is used as it is, so the result is
// still lexically normal but may stay relative.
fs::path Absolute(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(NormalizeSeparators(path)), ec);
    return (ec ? fs::path(NormalizeSeparators(path)) : abs).lexically_normal();
}

// `path` relative to `folder` when it lies in it or below (both absolute and
// normal), else empty.
fs::path Below(const fs::path& path, const fs::path& folder) {
    if (folder.empty() || path.empty())
        return fs::path();
    fs::path rel = path.lexically_relative(folder);
    // lexically_relative gives "." for the folder itself and a path starting with ".." for
    // anything outside it; both count as not below. Example: /p/a/clip.avi under /p gives
    // a/clip.avi, while /q/clip.avi gives empty.
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return fs::path();
    return rel;
}

fs::path FolderPath(const std::string& file) {
    return Absolute(file).parent_path();
}

// The seen set holds each asset already visited, so an asset shared by several clips or groups is
// handled once, and a group that contains itself does not recurse again.
void Visit(ClipList& list, const std::function<std::string(const std::string&)>& visit,
           std::set<const Asset*>& seen) {
    for (auto& clip : list.GetClips()) {
        Asset* asset = clip->GetAsset();
        if (!asset || !seen.insert(asset).second)
            continue;
        // A group's own file is never passed to visit; only the clips inside it are.
        if (auto* group = DynamicCast<CompoundAsset>(asset)) {
            if (ClipList* inner = group->GetClips())
                Visit(*inner, visit, seen);
            continue;
        }
        // A CD clip names its disc and generated music is made again: only
        // the files a person brought in move with a project.
        const int kind = asset->GetKind();
        if (asset->IsWorkingFile() || (kind != Asset::kindScene && kind != Asset::kindGraphic &&
                                       kind != Asset::kindSound && kind != Asset::kindMidi))
            continue;
        std::string name = asset->GetFileName();
        if (name.empty())
            continue;
        std::string now = visit(name);
        // SetFileName is called only when visit changes the name, so a kept name leaves the asset
        // untouched.
        if (now != name)
            asset->SetFileName(now);
    }
}

} // namespace

std::string StoredMediaPath(const std::string& media, const std::string& project) {
    if (media.empty())
        return media;
    fs::path abs = Absolute(media);
    // With no project, a medium is only made absolute and normal.
    if (project.empty())
        return abs.string();
    fs::path folder = FolderPath(project);
    // A medium already spelled under the project's folder is stored as it is.
    if (!Below(abs, folder).empty())
        return abs.string();
    // The same file may be reached through a link to the project's folder or
    // from one: compare where both really are.
    std::error_code ec1, ec2;
    // weakly_canonical resolves links in the parts of a path that exist, so a missing file still
    // compares by its folders; if either call fails, the absolute path is kept. Example: project
    // /home/u/p.mov, /home/u a link to /data/u, medium /data/u/clips/a.avi gives
    // /home/u/clips/a.avi.
    fs::path realMedia = fs::weakly_canonical(abs, ec1);
    fs::path realFolder = fs::weakly_canonical(folder, ec2);
    if (!ec1 && !ec2) {
        fs::path rel = Below(realMedia, realFolder);
        if (!rel.empty())
            return (folder / rel).lexically_normal().string();
    }
    return abs.string();
}

std::vector<std::string> MediaCandidates(const std::string& stored, const std::string& savedProject,
                                         const std::string& openedProject) {
    std::vector<std::string> out;
    if (stored.empty())
        return out;
    // Duplicates are dropped, so each path is tried once and keeps the place where it was first
    // added.
    auto add = [&out](const fs::path& p) {
        std::string s = p.lexically_normal().string();
        for (const std::string& have : out)
            if (have == s)
                return;
        out.push_back(s);
    };
    fs::path path(NormalizeSeparators(stored));
    fs::path opened = openedProject.empty() ? fs::path() : FolderPath(openedProject);
    // A relative stored path is tried under the opened project's folder and then against the
    // current folder; the saved project plays no part here.
    if (path.is_relative()) {
        if (!opened.empty())
            add(opened / path);
        add(Absolute(stored));
        return out;
    }
    // Only an absolute saved path locates the old folder. Example: stored /old/p/clips/a.avi,
    // saved /old/p/x.mov, opened /new/p/x.mov gives /new/p/clips/a.avi first, then
    // /old/p/clips/a.avi.
    if (!opened.empty() && !savedProject.empty()) {
        fs::path saved(NormalizeSeparators(savedProject));
        if (saved.is_absolute()) {
            fs::path rel = Below(path.lexically_normal(), saved.lexically_normal().parent_path());
            if (!rel.empty())
                add(opened / rel);
        }
    }
    add(path);
    return out;
}

std::string ResolveMediaPath(const std::string& stored, const std::string& savedProject,
                             const std::string& openedProject) {
    std::vector<std::string> candidates = MediaCandidates(stored, savedProject, openedProject);
    // Candidates are checked in order, so a copy under the opened folder wins over the original
    // place even when both exist.
    for (const std::string& candidate : candidates)
        if (FileExists(candidate))
            return candidate;
    // Nowhere: named where the project expects it now.
    return candidates.empty() ? stored : candidates.front();
}

void ForEachMediaFile(ClipList& list,
                      const std::function<std::string(const std::string& name)>& visit) {
    // A fresh set per walk, so earlier walks do not keep any asset from being visited.
    std::set<const Asset*> seen;
    Visit(list, visit, seen);
}

void StoreMediaPaths(ClipList& list, const std::string& project) {
    ForEachMediaFile(
        list, [&project](const std::string& name) { return StoredMediaPath(name, project); });
}

void ResolveMediaPaths(ClipList& list, const std::string& savedProject,
                       const std::string& openedProject) {
    // The lambda holds both project paths by reference, which is enough since the walk ends before
    // this function returns.
    ForEachMediaFile(list, [&](const std::string& name) {
        return ResolveMediaPath(name, savedProject, openedProject);
    });
}

} // namespace orvik
