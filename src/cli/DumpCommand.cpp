/*
 * Prints a movie project as plain text or as one JSON document. RunDump reads the arguments and
 * starts the core headless. It opens the project into a new Movie, hands it to PrintMovie and
 * releases it before ending the run. For JSON, a JsonWriter walks the clip list and writes each
 * clip inline. The assets and source tapes that clips reach are numbered in the order first met
 * and stored once, in two flat arrays the clips refer to by index.
 */
#include "cli/CliCommand.h"
#include "cli/MovieDump.h"

#include "cli/HeadlessRun.h"
#include "cli/JsonOutput.h"
#include "edit/Questions.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "model/Movie.h"
#include "model/Scene.h"
#include "model/SourceTape.h"
#include "model/VolumeList.h"
#include "platform/fs/Places.h"
#include "platform/json/Json.h"

#include <cstdio>
#include <map>

namespace orvik {

namespace {

// Numbers objects as they are met so shared assets and tapes appear once.
class JsonWriter {
public:
    // Filled only as a side effect of Clips, so these arrays are complete only once the outermost
    // Clips call has returned.
    Json assets = Json::Array();
    Json tapes = Json::Array();

    Json Clips(const ClipList& list) {
        Json out = Json::Array();
        for (const auto& clip : list.GetClips())
            out.Push(ClipJson(*clip));
        return out;
    }

private:
    Json ClipJson(const Clip& c) {
        Json j;
        j["flags"] = c.GetFlags();
        j["selected"] = c.IsSelected();
        j["marked"] = c.IsMarked();
        j["pinned"] = c.IsPinned();
        j["start"] = c.GetStart();
        j["duration"] = c.GetDuration();
        j["trimStart"] = c.GetTrimStart();
        j["piconOffset"] = c.GetPiconOffset();
        j["track"] = c.GetTrack();
        j["sequence"] = c.GetSequence();
        j["comment"] = c.GetComment();
        j["extra"] = c.GetExtra();
        // A clip without an asset writes null; otherwise it writes the asset's number in the
        // assets array.
        j["asset"] = c.GetAsset() ? Json(AssetIndex(c.GetAsset())) : Json();
        if (const VolumeList* v = c.GetVolumeList()) {
            Json points = Json::Array();
            for (int i = 0; i < v->GetCount(); ++i) {
                VolumeSetting p = v->GetSetting(i);
                points.Push(Json::Object({{"time", p.time}, {"level", p.level}}));
            }
            j["volumeList"] = Json::Object({{"duration", v->GetDuration()}, {"points", points}});
        } else {
            j["volumeList"] = nullptr;
        }
        return j;
    }

    // Answers an asset's number and writes the asset the first time it is met. The number is
    // recorded and its slot pushed before the asset's own clips are written. A group reached again
    // while its clips are being written therefore gets its number back instead of recursing.
    // Example: a group met first takes 0, an asset first met inside it takes 1, and slot 0 is
    // filled last.
    int AssetIndex(const Asset* a) {
        auto it = assetIndex_.find(a);
        if (it != assetIndex_.end())
            return it->second;
        int index = static_cast<int>(assets.Size());
        assetIndex_[a] = index;
        assets.Push(nullptr); // reserved: nested groups add theirs after
        Json j;
        j["class"] = a->GetRuntimeClass()->className;
        j["kind"] = a->GetKind();
        FieldList fields;
        a->ListFields(fields);
        Json f;
        for (auto& field : fields.fields)
            std::visit([&](auto&& v) { f[field.first] = v; }, field.second);
        j["fields"] = f;
        if (auto* scene = DynamicCast<const Scene>(a))
            j["tape"] = scene->GetTape() ? Json(TapeIndex(scene->GetTape())) : Json();
        if (auto* group = DynamicCast<const CompoundAsset>(a))
            j["clips"] = Clips(*group->GetClips());
        // Replaces the placeholder; the index stays valid because the array is only pushed to in
        // between.
        assets.Set(static_cast<size_t>(index), std::move(j));
        return index;
    }

    // Tapes hold no assets, so a tape is written in the same step its number is taken. hasSync
    // records only whether a sync object exists.
    int TapeIndex(const SourceTape* t) {
        auto it = tapeIndex_.find(t);
        if (it != tapeIndex_.end())
            return it->second;
        int index = static_cast<int>(tapes.Size());
        tapeIndex_[t] = index;
        tapes.Push(Json::Object({{"fileName", t->GetFileName()},
                                 {"tapeValue", t->GetTapeValue()},
                                 {"hasSync", t->GetSync() != nullptr}}));
        return index;
    }

    // Keyed by pointer, so the same object met twice shares one entry, while two objects with
    // equal contents get two.
    std::map<const Asset*, int> assetIndex_;
    std::map<const SourceTape*, int> tapeIndex_;
};

} // namespace

void PrintMovie(Movie& movie, bool json) {
    if (json) {
        JsonWriter w;
        Json doc;
        doc["path"] = movie.GetPathName();
        doc["viewStart"] = movie.GetViewStart();
        doc["viewSpan"] = movie.GetViewSpan();
        doc["duration"] = movie.GetDuration();
        // Clips must run before assets and tapes are copied into the document, since it is what
        // fills them.
        doc["clips"] = w.Clips(*movie.GetClipList());
        doc["assets"] = w.assets;
        doc["tapes"] = w.tapes;
        PrintJson(doc);
    } else {
        printf("Path: %s\n", movie.GetPathName().c_str());
        printf("viewStart: %g\nviewSpan: %g\n", movie.GetViewStart(), movie.GetViewSpan());
        printf("Duration: %d\n", movie.GetDuration());
        printf("%s", movie.GetClipList()->DumpText().c_str());
    }
}

namespace {

int RunDump(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        printf("Usage: orvik dump [--json] PROJECT\n\n"
               "Prints a movie project: its path, the timeline view (viewStart, viewSpan), its\n"
               "duration and then its clip table. With --json, the whole document as JSON:\n"
               "every saved field of every clip, asset, source tape and volume envelope.\n"
               "Times are movie times (timecode frames).\n");
        return 0;
    }
    bool json = false;
    std::string path;
    // Accepts one project path and an optional --json anywhere. Any other argument beginning with
    // '-', a lone '-' included, is refused, as is a second path.
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-')
            return CliFail("dump: unknown option " + a);
        else if (path.empty())
            path = a;
        else
            return CliFail("dump takes one project");
    }
    if (path.empty())
        return CliFail("dump: which project? (orvik dump --help)");

    // Runs inside the application core, started headless: embedded working
    // files are unpacked into this run's own temporary folder.
    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    RefPtr<Movie> movie = new Movie;
    if (!OpenProjectFile(*movie, path))
        return CliFail("cannot open " + path + ": " + movie->LastError());

    PrintMovie(*movie, json);
    // Releases the movie before Finish ends the core, so nothing made during the run outlives it.
    movie = nullptr;
    return run.Finish();
}

const CliCommandRegistrar registrar{
    {"dump", "dump [--json] PROJECT", "print a movie project (its clip table, or JSON)", &RunDump}};

} // namespace

} // namespace orvik
