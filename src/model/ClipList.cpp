/*
 * Keeps an ordered, reference-counted list of clips and everything that reads or changes it as a
 * whole: archiving, clipboard copies, searches, selection flags, and the record-keeping edit steps
 * that undo replays. Plain changes only set dirty_, and GetEnd later rebuilds every clip's
 * neighbour links and caches the latest end in one pass, so code reading GetPrev or GetNext after
 * a change needs GetEnd or Relink first. RemoveClip, InsertClip and UpdateClip work at a
 * ClipIterator position and may append restore records to a second ClipList. RestoreClips walks
 * those records in order to put the list back. Removed clips wait in buried_ until the operation
 * clears it, because raw neighbour links may still point at them.
 */
#include "model/ClipList.h"

#include <cstdio>

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/XMemFile.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/ClipIterator.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/fs/Places.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(ClipList, RefObject, kVersionableSchema | 1)

namespace {

// The smallest stored clip reference (a WORD tag).
constexpr uint64_t kStoredClipMinSize = 2;

// Case-insensitive three-way comparison byte by byte; when one string is a prefix of the other,
// the shorter sorts first. For example "abc" against "ABD" gives -1 at the third letter, and "ab"
// against "abc" also gives -1.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
        // values.
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

ClipList::ClipList() = default;

// A fresh base: lists are copied by intent (clipboard, edits, the player).
ClipList::ClipList(const ClipList& other) : RefObject(), Notifier() {
    // Each clip is cloned, so the copy shares no clip object with the source. Its neighbour links
    // are left to the next GetEnd or Relink.
    for (const RefPtr<Clip>& c : other.clips_)
        clips_.push_back(RefPtr<Clip>(c->CloneClip()));
    dirty_ = true;
}

ClipList::~ClipList() = default;

RefObject* ClipList::Clone() const {
    return new ClipList(*this);
}

void ClipList::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void ClipList::Fields(FieldVisitor& v) {
    // One routine serves both directions. When storing, the count and entries come from clips_;
    // when loading, clips_ is emptied first and filled from the archive.
    const bool loading = v.IsLoading();
    if (loading) {
        clips_.clear();
        cachedEnd_ = 0;
    }
    uint32_t count = static_cast<uint32_t>(clips_.size());
    // The smallest size one stored entry can take is passed with the count.
    v.Count("clips", count, kStoredClipMinSize);
    auto next = clips_.begin();
    std::unordered_set<const Clip*> seen;
    for (uint32_t i = 0; i < count; ++i) {
        // Storing walks clips_ with `next`; loading starts from null and lets Object fill the
        // reference.
        RefPtr<Clip> clip = loading ? nullptr : *next++;
        v.Object("clip", clip, "a clip list entry is no clip");
        if (!loading)
            continue;
        if (!clip)
            throw ArchiveException(ArchiveException::badClass, "a clip list entry is no clip");
        // One clip object twice in a list would tangle its neighbour links.
        if (!seen.insert(clip.get()).second)
            throw ArchiveException(ArchiveException::badIndex, "a clip listed twice");
        clips_.push_back(clip);
    }
    // A loaded list has no valid neighbour links or cached end until GetEnd or Relink runs.
    if (loading)
        dirty_ = true;
}

void ClipList::Add(Clip* clip) {
    // The new clip's previous link is the old last clip and its next link is null. The old last
    // clip keeps its previous link and gains the new clip as next.
    Clip* last = clips_.empty() ? nullptr : clips_.back().get();
    clips_.push_back(RefPtr<Clip>(clip));
    clip->SetLinks(last, nullptr);
    if (last)
        last->SetLinks(last->GetPrev(), clip);
    dirty_ = true;
}

ClipList::Position ClipList::InsertBefore(Position position, Clip* clip) {
    dirty_ = true;
    // Returns the position of the inserted clip. Neighbour links are not touched here; the dirty
    // flag lets the next GetEnd rebuild them.
    return clips_.insert(position, RefPtr<Clip>(clip));
}

void ClipList::Remove(Position position) {
    dirty_ = true;
    clips_.erase(position);
}

void ClipList::RemoveAll() {
    clips_.clear();
    buried_.clear();
    cachedEnd_ = 0;
    // An empty list's end is 0, already stored in cachedEnd_, so nothing is left to recompute.
    dirty_ = false;
    Notify();
}

void ClipList::AddSorted(Clip* clip) {
    std::string name = FileTitleWithoutExtension(clip->GetFileName());
    // Inserts before the first clip whose title compares equal or greater, so a new clip goes
    // ahead of existing clips with the same title. For example, with "Beach" and "dog" listed,
    // "Cat" goes before "dog".
    for (Position p = clips_.begin(); p != clips_.end(); ++p) {
        if (CompareNoCase(FileTitleWithoutExtension((*p)->GetFileName()), name) >= 0) {
            InsertBefore(p, clip);
            return;
        }
    }
    InsertBefore(clips_.end(), clip);
}

void ClipList::Relink() {
    Clip* prev = nullptr;
    int32_t n = 0;
    for (const RefPtr<Clip>& c : clips_) {
        // Sequence numbers count from 0 in list order. The walk also rebuilds the same previous
        // and next links that Add sets.
        c->SetSequence(n++);
        c->SetLinks(prev, nullptr);
        if (prev)
            prev->SetLinks(prev->GetPrev(), c.get());
        prev = c.get();
    }
}

Time ClipList::GetEnd() {
    // Recomputed only after a change. It takes the maximum end rather than the last clip's end
    // because the list runs track by track, so a later track may end earlier. This pass relinks
    // neighbours but leaves sequence numbers alone.
    if (dirty_) {
        dirty_ = false;
        Clip* prev = nullptr;
        Time end = 0;
        for (const RefPtr<Clip>& c : clips_) {
            c->SetLinks(prev, nullptr);
            if (prev)
                prev->SetLinks(prev->GetPrev(), c.get());
            prev = c.get();
            end = std::max(end, c->GetEnd());
        }
        cachedEnd_ = end;
    }
    return cachedEnd_;
}

bool ClipList::IsSameAs(const ClipList* other) const {
    // Equal only with the same count and, in order, each clip IsSameAs its counterpart. A null
    // list never matches.
    if (!other || other->clips_.size() != clips_.size())
        return false;
    auto b = other->clips_.begin();
    for (const RefPtr<Clip>& a : clips_)
        if (!a->IsSameAs((b++)->get()))
            return false;
    return true;
}

bool ClipList::HasSeveralTracks() const {
    // Compares every clip's track with the first clip's. An empty list skips the loop and gives
    // false.
    for (const RefPtr<Clip>& c : clips_)
        if (c->GetTrack() != clips_.front()->GetTrack())
            return true;
    return false;
}

Clip* ClipList::GetNth(int n, bool selectedOnly) const {
    if (n < 0)
        return nullptr;
    for (const RefPtr<Clip>& c : clips_) {
        if (selectedOnly && !c->IsSelected())
            continue;
        // With selectedOnly, n counts selected clips only; n = 1 returns the second selected clip.
        // The result is null when fewer clips qualify.
        if (n-- == 0)
            return c.get();
    }
    return nullptr;
}

Clip* ClipList::FindFirst(int track, int kind, int selection) const {
    for (const RefPtr<Clip>& c : clips_)
        if ((track < 0 || c->GetTrack() == track) && MatchesKind(c.get(), kind) &&
            MatchesSelection(c.get(), selection))
            return c.get();
    return nullptr;
}

Clip* ClipList::FindLast(int track, int kind, int selection) const {
    // Same filters as FindFirst, walked from the back.
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it)
        if ((track < 0 || (*it)->GetTrack() == track) && MatchesKind(it->get(), kind) &&
            MatchesSelection(it->get(), selection))
            return it->get();
    return nullptr;
}

Clip* ClipList::FindAt(Time from, Time to, int track, int kind, int selection, bool startsInside) {
    for (const RefPtr<Clip>& ref : clips_) {
        Clip* c = ref.get();
        if (track >= 0 && c->GetTrack() != track)
            continue;
        // A clip matches when it starts at or before `to` and ends after `from`, so the end is
        // exclusive. A clip covering 10 to 20 is found for any time from 10 to 19, but not 20.
        if (c->GetStart() > to) {
            if (track >= 0)
                return nullptr; // the track is sorted by start
            // Without a track filter the clips of later tracks may still start early enough, so
            // the walk goes on.
            continue;
        }
        // startsInside also drops clips that began before `from`.
        if (startsInside && c->GetStart() < from)
            continue;
        if (c->GetEnd() > from && MatchesKind(c, kind) && MatchesSelection(c, selection))
            return c;
    }
    return nullptr;
}

Clip* ClipList::FindByFileName(const std::string& name, int track) const {
    for (const RefPtr<Clip>& c : clips_)
        if ((track < 0 || c->GetTrack() == track) && c->GetAsset() &&
            c->GetAsset()->GetFileName() == name)
            return c.get();
    return nullptr;
}

Clip* ClipList::GetFirstByStart(int selection) const {
    Clip* best = nullptr;
    for (const RefPtr<Clip>& c : clips_) {
        // Selection values 1 to 3 filter the clips; any other value counts every clip. On equal
        // starts the earlier clip in the list stays.
        if (selection >= 1 && selection <= 3 && !MatchesSelection(c.get(), selection))
            continue;
        if (!best || c->GetStart() < best->GetStart())
            best = c.get();
    }
    return best;
}

std::optional<Time> ClipList::GetSelectedRunLength(int track, int kind) const {
    // Filter 2 picks the first selected clip of the track and kind.
    Clip* first = FindFirst(track, kind, 2);
    if (!first)
        return std::nullopt;
    auto it = std::find_if(clips_.begin(), clips_.end(),
                           [&](const RefPtr<Clip>& c) { return c.get() == first; });
    Clip* last = first;
    // The run ends at the first following clip that is on another track, unselected, or of another
    // kind. A first start of 100 and a last end of 250 give 150.
    for (++it; it != clips_.end(); ++it) {
        Clip* c = it->get();
        if (c->GetTrack() != first->GetTrack() || !c->IsSelected() || !MatchesKind(c, kind))
            break;
        last = c;
    }
    return last->GetEnd() - first->GetStart();
}

void ClipList::SetTrackOfAll(int32_t track) {
    for (const RefPtr<Clip>& c : clips_)
        c->SetTrack(track);
}

void ClipList::SelectAt(Time time) {
    for (const RefPtr<Clip>& c : clips_)
        c->SetSelected(c->GetStart() == time || c->GetEnd() == time);
}

void ClipList::MarkSelected() {
    for (const RefPtr<Clip>& c : clips_)
        c->SetMarked(c->IsSelected());
}

int ClipList::CountMarked() const {
    return static_cast<int>(std::count_if(clips_.begin(), clips_.end(),
                                          [](const RefPtr<Clip>& c) { return c->IsMarked(); }));
}

namespace {

// Clears the flag on every clip. When `indices` is given, it appends the list positions that had
// the flag; existing entries are kept.
void ClearBit(RefList<Clip>& clips, uint32_t bit, std::vector<int32_t>* indices) {
    int32_t n = 0;
    for (const RefPtr<Clip>& c : clips) {
        if (c->HasFlag(bit) && indices)
            indices->push_back(n);
        c->SetFlag(bit, false);
        ++n;
    }
}

// Sets the flag exactly at the given positions and clears it everywhere else. Duplicates, negative
// values and positions past the end change nothing. For {3, 1}, sorted to {1, 3}, clips 1 and 3
// get the flag and 0 and 2 lose it.
void SetBitAt(RefList<Clip>& clips, uint32_t bit, const std::vector<int32_t>& indices) {
    // Sorted in case a caller's list is not.
    std::vector<int32_t> sorted(indices);
    std::sort(sorted.begin(), sorted.end());
    auto next = sorted.begin();
    int32_t n = 0;
    for (const RefPtr<Clip>& c : clips) {
        while (next != sorted.end() && *next < n)
            ++next;
        c->SetFlag(bit, next != sorted.end() && *next == n);
        ++n;
    }
}

// Appends, without clearing, the positions of the clips that carry the flag.
void IndicesWithBit(const RefList<Clip>& clips, uint32_t bit, std::vector<int32_t>& indices) {
    int32_t n = 0;
    for (const RefPtr<Clip>& c : clips) {
        if (c->HasFlag(bit))
            indices.push_back(n);
        ++n;
    }
}

} // namespace

void ClipList::ClearSelected(std::vector<int32_t>* indices) {
    ClearBit(clips_, Clip::selected, indices);
}
void ClipList::ClearMarked(std::vector<int32_t>* indices) {
    ClearBit(clips_, Clip::marked, indices);
}
void ClipList::SetSelected(const std::vector<int32_t>& indices) {
    SetBitAt(clips_, Clip::selected, indices);
}
void ClipList::SetMarked(const std::vector<int32_t>& indices) {
    SetBitAt(clips_, Clip::marked, indices);
}
void ClipList::GetSelectedIndices(std::vector<int32_t>& indices) const {
    IndicesWithBit(clips_, Clip::selected, indices);
}
void ClipList::GetMarkedIndices(std::vector<int32_t>& indices) const {
    IndicesWithBit(clips_, Clip::marked, indices);
}

bool ClipList::IsSingleTransition() const {
    return clips_.size() == 1 && clips_.front()->GetKind() == Asset::kindTransition;
}

bool ClipList::IsSingleGraphic() const {
    return clips_.size() == 1 && clips_.front()->GetKind() == Asset::kindGraphic;
}

bool ClipList::IsSingleSound() const {
    if (clips_.size() != 1)
        return false;
    int kind = clips_.front()->GetKind();
    // Sound, MIDI and CD clips all count as a single sound.
    return kind == Asset::kindSound || kind == Asset::kindMidi || kind == Asset::kindCd;
}

bool ClipList::HasSceneOrGraphic() const {
    return std::any_of(clips_.begin(), clips_.end(), [](const RefPtr<Clip>& c) {
        return c->GetKind() == Asset::kindScene || c->GetKind() == Asset::kindGraphic;
    });
}

void ClipList::Dump() const {
    // One log call per line, as the table has always been written.
    std::string text = DumpText();
    size_t start = 0;
    // Splits the table at newlines and logs each line with its newline. Every line DumpText writes
    // ends in one, so the search always finds the next.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        LogMessage("%s", text.substr(start, end - start + 1).c_str());
        start = end + 1;
    }
}

std::string ClipList::DumpText() const {
    std::string out = "SEQ   Movie Start   Duration   Trim Start  Clip Start   Duration  Type\n";
    // Starting at track 0 means clips of track 0 get no header; a "Track:" line appears each time
    // the track changes.
    int32_t track = 0;
    int n = 0;
    char line[512];
    for (const RefPtr<Clip>& c : clips_) {
        if (c->GetTrack() != track) {
            track = c->GetTrack();
            snprintf(line, sizeof line, "Track: %d\n", track);
            out += line;
        }
        const Asset* a = c->GetAsset();
        // Columns: sequence, a star for selected and one for marked, movie start, '@' when pinned,
        // duration, trim start, asset start, asset duration, and the asset's class name (empty
        // without an asset). snprintf cuts any longer line to the 512-byte buffer.
        snprintf(line, sizeof line, "%3d%c%c%10d%c %10d  %10d  %10d  %10d    %s\n", ++n,
                 c->IsSelected() ? '*' : ' ', c->IsMarked() ? '*' : ' ', c->GetStart(),
                 c->IsPinned() ? '@' : ' ', c->GetDuration(), c->GetTrimStart(), c->GetAssetStart(),
                 c->GetAssetDuration(), a ? a->GetRuntimeClass()->className : "");
        out += line;
    }
    return out;
}

uint32_t ClipList::MovieClipListFormat() {
    return Clipboard::RegisterFormat(kMovieClipListFormat);
}

uint32_t ClipList::LibraryClipListFormat() {
    return Clipboard::RegisterFormat(kLibraryClipListFormat);
}

bool ClipList::CopyToDataSource(Clipboard::DataSource& dataSource, uint32_t format) const {
    std::vector<uint8_t> bytes;
    if (format == Clipboard::kTextFormat) {
        // Text format: each clip's text line ends in CR LF, a clip without an asset gives an empty
        // line, and a final zero byte closes the data.
        for (const RefPtr<Clip>& c : clips_) {
            std::string line = c->GetAsset() ? c->GetAsset()->GetText(c.get()) : std::string();
            line += "\r\n";
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
        bytes.push_back(0);
    } else {
        XMemFile file;
        Archive ar(file, Archive::store);
        // The clipboard stays inside this process: working files are named,
        // not copied.
        ar.SetPurpose(Archive::ownMemory);
        // Serialize is not const, but when storing, Fields only reads clips_.
        const_cast<ClipList*>(this)->Serialize(ar);
        ar.Close();
        bytes = file.Bytes();
    }
    dataSource.SetData(format, std::move(bytes));
    // Both paths end by handing the bytes to the data source, so the result is always true.
    return true;
}

bool ClipList::CopyToClipboard(uint32_t format, bool alsoText) const {
    Clipboard::DataSource source;
    if (!CopyToDataSource(source, format))
        return false;
    // Both formats go into one data source, which is placed only when every copy succeeds.
    if (alsoText && format != Clipboard::kTextFormat &&
        !CopyToDataSource(source, Clipboard::kTextFormat))
        return false;
    Clipboard::Get().Place(std::move(source));
    return true;
}

bool ClipList::ReadFromClipboard(uint32_t format) {
    std::vector<uint8_t> bytes;
    bool own = false;
    if (!Clipboard::Get().GetData(format, bytes, &own)) {
        LogMessage("ClipList::ReadFromClipboard: nothing in format %s\n",
                   Clipboard::FormatName(format).c_str());
        return false;
    }
    // Reading goes into a fresh list, so a failed or partial read leaves this list's clips as they
    // were.
    RefPtr<ClipList> read = new ClipList;
    try {
        XMemFile file(bytes.data(), bytes.size());
        Archive ar(file, Archive::load);
        // Bytes another program placed are outside bytes.
        ar.SetPurpose(own ? Archive::ownMemory : Archive::otherStream);
        read->Serialize(ar);
    } catch (const ArchiveException& e) {
        LogMessage("ClipList::ReadFromClipboard: %s\n", e.what());
        return false;
    } catch (const FileException& e) {
        LogMessage("ClipList::ReadFromClipboard: %s\n", e.what());
        return false;
    }
    // The swap hands over the read clips, and the old clips go with the temporary list.
    clips_.swap(read->clips_);
    dirty_ = true;
    return true;
}

Clip* ClipList::TransitionBefore(const Clip* clip) {
    Clip* t = clip ? clip->GetPrevOnTrack() : nullptr;
    // Only a transition that is the clip's previous neighbour on its track qualifies, and only if
    // it reaches the clip's start; a transition clip itself has none.
    if (!t || !t->IsTransition() || clip->IsTransition() || t->GetEnd() < clip->GetStart())
        return nullptr;
    // When the transition only touches the clip's start, it belongs to the clip before it if that
    // clip reaches its start. For example, with A ending at 100, T covering 80 to 100, and the
    // clip starting at 100, T is A's.
    if (t->GetEnd() == clip->GetStart()) {
        Clip* before = t->GetPrevOnTrack();
        if (before && before->GetEnd() >= t->GetStart())
            return nullptr; // it belongs to the clip before it
    }
    return t;
}

Clip* ClipList::TransitionAfter(const Clip* clip) {
    Clip* t = clip ? clip->GetNextOnTrack() : nullptr;
    if (!t || !t->IsTransition() || clip->IsTransition() || t->GetStart() > clip->GetEnd())
        return nullptr;
    // The mirror case: a transition that starts exactly at the clip's end belongs to the following
    // clip when that clip starts by the transition's end.
    if (t->GetStart() == clip->GetEnd()) {
        Clip* after = t->GetNextOnTrack();
        if (after && after->GetStart() <= t->GetEnd())
            return nullptr; // it belongs to the clip after it
    }
    return t;
}

Time ClipList::ClearStart(const Clip* clip) {
    Clip* t = TransitionBefore(clip);
    // The later of the clip's start and the owned transition's end. A clip from 100 to 300 with a
    // transition before it ending at 130 plays alone from 130.
    return t ? std::max(clip->GetStart(), t->GetEnd()) : clip->GetStart();
}

Time ClipList::ClearEnd(const Clip* clip) {
    Clip* t = TransitionAfter(clip);
    return t ? std::min(clip->GetEnd(), t->GetStart()) : clip->GetEnd();
}

void ClipList::AppendRecord(ClipList* records, Clip* record) {
    if (records)
        records->Add(record);
}

void ClipList::RemoveClip(ClipIterator& position, ClipList* records) {
    // The step is read before removal so the record can name the position the clip came from.
    int step = position.Step();
    RefPtr<Clip> removed = position.RemoveCurrent();
    if (!removed)
        return;
    dirty_ = true;
    if (records) {
        Clip* record = removed->CloneClip();
        // The record is a full copy with its record bits replaced by removedRecord, so
        // RestoreClips can put it back at that step.
        record->SetFlags((record->GetFlags() & ~Clip::kRecordBits) | Clip::removedRecord);
        record->SetSequence(step);
        AppendRecord(records, record);
    }
    // Buried rather than released: neighbours may still hold raw links to it until the operation
    // ends.
    Bury(std::move(removed));
}

void ClipList::InsertClip(ClipIterator& position, Clip* clip, ClipList* records) {
    int step = position.InsertBeforeCurrent(clip);
    dirty_ = true;
    if (records) {
        // An inserted record carries only its flag and step; undo removes whatever clip stands at
        // that step.
        Clip* record = new Clip;
        record->SetFlags(Clip::insertedRecord);
        record->SetSequence(step);
        AppendRecord(records, record);
    }
}

void ClipList::UpdateClip(ClipIterator& position, Clip* clip, ClipList* records, Time newStart,
                          Time newEnd, Time newTrim, bool newPinned, bool atStart,
                          Asset* newAsset) {
    Time newDuration = std::max<Time>(newEnd - newStart, 0);
    bool startChanged = newStart != clip->GetStart();
    bool durationChanged = newDuration != clip->GetDuration();
    bool trimChanged = newTrim != clip->GetTrimStart();
    // A start change counts only for a pinned clip. Any change to duration, trim, pinning or asset
    // counts. A start moved on an unpinned clip is applied and marks the list dirty, but writes no
    // record.
    bool counts = (startChanged && clip->IsPinned()) || durationChanged || trimChanged ||
                  newPinned != clip->IsPinned() || newAsset;
    RefPtr<Asset> ownCopy;
    if (counts) {
        // An end before the start is clamped to a duration of 0, so it also removes the clip.
        if (newDuration == 0) {
            // A clip with nothing left to play goes, with or without records:
            // an empty clip can be neither seen nor selected.
            RemoveClip(position, records);
            return;
        }
        // A clip whose trim changes gets its own copy of an asset that
        // renders for one clip (generated music, CD audio).
        if ((durationChanged || trimChanged) && !newAsset && clip->GetAsset() &&
            clip->GetAsset()->CopyOnTrim()) {
            ownCopy = static_cast<Asset*>(clip->GetAsset()->Clone());
            newAsset = ownCopy.get();
        }
        if (records) {
            Clip* record = new Clip;
            // The record is taken before any setter runs, so it holds the clip's old values.
            record->RecordChangeOf(*clip, startChanged, durationChanged, trimChanged,
                                   newAsset != nullptr);
            record->SetSequence(position.Step());
            AppendRecord(records, record);
        }
    }
    if (trimChanged)
        clip->SetStartTrimmed(true);
    // Compares the clip's end in its source material, trim start plus duration, before and after,
    // in 64 bits. With trim 10 and duration 50 (60) becoming trim 20 and duration 40 (also 60),
    // only the start counts as trimmed.
    if (static_cast<int64_t>(newTrim) + newDuration !=
        static_cast<int64_t>(clip->GetTrimStart()) + clip->GetDuration())
        clip->SetEndTrimmed(true);
    clip->SetStart(newStart);
    clip->SetDuration(newDuration, atStart);
    clip->SetTrimStart(newTrim);
    clip->SetPinned(newPinned);
    // The private asset copy is fitted only after the new trim and duration are in place.
    if (ownCopy)
        ownCopy->AdjustToClip(newTrim, newDuration);
    if (newAsset)
        clip->SetAsset(newAsset);
    if (counts || startChanged)
        dirty_ = true;
}

void ClipList::RestoreClips(const ClipList& records) {
    dirty_ = true;
    // Links and sequence numbers are refreshed first so the iterator's steps line up with the
    // record sequences.
    Relink();
    ClipIterator it(*this);
    for (const RefPtr<Clip>& record : records.clips_) {
        // Moves forward to the record's step, or stops at the end; records are taken in the order
        // they were written.
        while (it.Step() < record->GetSequence() && !it.IsPastEnd())
            it.Next();
        if (record->IsInsertedRecord()) {
            if (it.Current())
                RemoveClip(it, nullptr);
            else
                LogMessage("ClipList::RestoreClips missing clip\n");
        } else if (record->IsRemovedRecord()) {
            RefPtr<Clip> clip = record->CloneClip();
            // The reinserted copy has its record bits removed so it is a plain clip again.
            clip->SetFlags(clip->GetFlags() & ~Clip::kRecordBits);
            InsertClip(it, clip.get(), nullptr);
        } else if (record->IsChangedRecord()) {
            if (Clip* clip = it.Current())
                clip->RestoreFrom(*record);
            else
                LogMessage("ClipList::RestoreClips missing clip\n");
        } else {
            LogMessage("ClipList::RestoreClips unknown clip\n");
        }
    }
    // Clips removed during the replay are released only after it ends, and a final Relink numbers
    // the restored list.
    buried_.clear();
    Relink();
}

std::vector<std::pair<std::string, std::string>> ClipList::UnreadableMedia() const {
    std::vector<std::pair<std::string, std::string>> unreadable;
    std::unordered_set<std::string> checked;
    for (const RefPtr<Clip>& clip : clips_) {
        const int kind = clip->GetKind();
        // Only scene and sound clips are opened, as video and audio respectively.
        if (kind != Asset::kindScene && kind != Asset::kindSound)
            continue;
        const std::string name = clip->GetFileName();
        const int32_t wanted =
            kind == Asset::kindScene ? MediaFile::kindVideo : MediaFile::kindAudio;
        // Files that are missing or unreadable are left to MissingFiles. The "#v" or "#a" suffix
        // means a file is opened once for each kind it is wanted as.
        if (name.empty() || !IsReadableFile(name) ||
            !checked.insert(name + (wanted == MediaFile::kindVideo ? "#v" : "#a")).second)
            continue;
        // IsOpen, not IsValid: a reader that failed opens again when asked
        // whether it is valid, and forgets its reason.
        RefPtr<MediaFile> file = OpenMediaFile(name, wanted, 0);
        if (file && file->IsOpen())
            continue;
        std::string why = file ? file->GetOpenError() : std::string();
        // An empty reason, or no reader at all, gets a fixed message.
        unreadable.emplace_back(name, why.empty() ? "not a media file Orvik reads" : why);
    }
    return unreadable;
}

std::vector<std::string> ClipList::MissingFiles() const {
    std::vector<std::string> missing;
    for (const RefPtr<Clip>& clip : clips_) {
        // A CD clip names its disc, and generated music is made again when
        // its file has gone: neither is a file the person must find.
        const int kind = clip->GetKind();
        // Only scene, picture, sound and MIDI clips are checked.
        if (kind != Asset::kindScene && kind != Asset::kindGraphic && kind != Asset::kindSound &&
            kind != Asset::kindMidi)
            continue;
        const std::string name = clip->GetFileName();
        if (name.empty() || IsReadableFile(name))
            continue;
        // A linear search keeps each name once, in the order its first clip appears.
        if (std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    }
    return missing;
}

} // namespace orvik
