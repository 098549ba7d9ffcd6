/*
 * Watches the CD drive, registers each new disc in the settings, and keeps the title and track
 * lists from which CD clips are made. Poll notices a change of disc identity and calls RegisterCd.
 * RegisterCd asks for a title when the settings have none and stores the track data. SelectTitle
 * then rebuilds the lists, and ApplySelectionToClip re-targets a selected CD clip. SelectedData
 * turns the chosen title and track into CdClipData, which AddClip and ApplySelectionToClip hand to
 * the CD commands.
 */
#include "edit/CdTool.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "edit/EditorHooks.h"
#include "media/CdDevice.h"
#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"

#include <algorithm>

namespace orvik {

CdTool::CdTool(CdDevice* device, SettingsBase* settings, AskTitle askTitle)
    : device_(device), settings_(settings), askTitle_(std::move(askTitle)) {}

void CdTool::Poll() {
    // asking_ stops a tick from re-entering RegisterCd while askTitle_ has the title dialog open.
    if (asking_ || !device_)
        return;
    if (PlayerHooks* player = TheServices().player;
        player && player->Playing() != PlayingItem::none)
        return;
    // Removing the disc forgets its identity, so putting the same disc back in registers it again.
    if (!device_->MediaPresent()) {
        state_ = kNoCd;
        lastId_.clear();
        return;
    }
    const std::string id = device_->GetIdentity();
    if (id != lastId_) {
        // Remembered before anything is asked: a tick during the title
        // dialog sees the same disc and leaves it alone.
        lastId_ = id;
        RegisterCd(id);
    }
}

void CdTool::RegisterCd(const std::string& id) {
    // An empty identity registers nothing, and Poll has already stored it in lastId_, so it is not
    // retried until the identity changes or the disc is removed.
    if (!settings_ || id.empty())
        return;
    std::string title = settings_->GetCdTitle(id);
    if (title.empty()) {
        state_ = kNoTitle;
        CdTitleDlg dialog;
        asking_ = true;
        // No callback, a cancelled dialog or an empty text leaves the state at kNoTitle and stores
        // nothing for this disc.
        const bool given = askTitle_ && askTitle_(dialog) && dialog.CanAccept();
        asking_ = false;
        if (!given)
            return;
        title = dialog.GetText();
    }
    // The drive's track data is read only when the identity does not yet have this title or has no
    // tracks stored, so a known disc keeps its stored lengths.
    if (!settings_->IsCdTitle(id, title) || settings_->GetTrackCount(id) == 0) {
        std::vector<int32_t> lengths;
        device_->GetTrackLengths(lengths);
        settings_->SetCdTitle(id, title);
        settings_->SetTrackCount(id, device_->GetTrackCount());
        settings_->SetTrackValues(id, lengths);
    }
    state_ = kNone;
    SelectTitle(title);
    ApplySelectionToClip();
}

void CdTool::SelectTitle(const std::string& title, const std::string& trackName) {
    const std::string noCd = ResourceText(kTextNoCd);
    // An empty title, the "no CD" text itself or a title the settings cannot resolve gives an
    // empty id, and with it a one-entry list holding the "no CD" text and a disabled track list.
    const std::string id =
        settings_ && !title.empty() && title != noCd ? settings_->FindCdByTitle(title) : "";
    titles_.clear();
    trackNames_.clear();
    trackLengths_.clear();
    // Every call rebuilds the lists from scratch, so an index never points into an earlier list.
    titleIndex_ = trackIndex_ = -1;
    if (id.empty()) {
        titles_.push_back(noCd);
        titleIndex_ = 0;
        tracksEnabled_ = false;
        return;
    }
    settings_->ListCdTitles(titles_);
    auto at = std::find(titles_.begin(), titles_.end(), title);
    // A title missing from the listed titles selects the first one.
    titleIndex_ = at == titles_.end() ? 0 : static_cast<int32_t>(at - titles_.begin());
    settings_->GetTrackNames(id, trackNames_);
    settings_->GetTrackValues(id, trackLengths_);
    tracksEnabled_ = true;
    auto track = std::find(trackNames_.begin(), trackNames_.end(), trackName);
    // Track index: −1 when the disc has no track names, 0 when trackName is not among them (as
    // with the default empty name), else its position; with names {"A","B"} and trackName "B" it
    // is 1.
    trackIndex_ = trackNames_.empty()          ? -1
                  : track == trackNames_.end() ? 0
                                               : static_cast<int32_t>(track - trackNames_.begin());
    settings_->SetCdName(title);
}

bool CdTool::SelectTrack(int32_t index) {
    // An index out of range keeps the current track and returns false.
    if (index < 0 || index >= static_cast<int32_t>(trackNames_.size()))
        return false;
    trackIndex_ = index;
    return true;
}

bool CdTool::IsCdSelected() const {
    if (!settings_ || titleIndex_ < 0 || titleIndex_ >= static_cast<int32_t>(titles_.size()))
        return false;
    const std::string& title = titles_[static_cast<size_t>(titleIndex_)];
    // The selected title must still resolve to a disc in the settings, not just appear in the
    // list.
    return !title.empty() && title != ResourceText(kTextNoCd) &&
           !settings_->FindCdByTitle(title).empty();
}

bool CdTool::SelectedData(CdClipData& data) const {
    if (!IsCdSelected() || trackIndex_ < 0)
        return false;
    const std::string& title = titles_[static_cast<size_t>(titleIndex_)];
    // The settings may list fewer lengths than the disc has tracks.
    if (trackIndex_ >= static_cast<int32_t>(trackLengths_.size()) ||
        trackLengths_[static_cast<size_t>(trackIndex_)] <= 0) {
        LogMessage("CdTool: no length stored for track %d of \"%s\"\n", trackIndex_ + 1,
                   title.c_str());
        return false;
    }
    data.title = title;
    data.cdId = settings_->FindCdByTitle(title);
    // The track number is 0-based like trackIndex_; only the log messages add 1.
    data.trackNumber = trackIndex_;
    data.trackText = trackNames_[static_cast<size_t>(trackIndex_)];
    // Stored lengths are milliseconds; a track shorter than a frame converts to 0 and is refused
    // below.
    data.trackLength = Timecode::FromMilliseconds(trackLengths_[static_cast<size_t>(trackIndex_)]);
    data.trimStart = 0;
    // The clip covers the whole track from its start.
    data.clipDuration = data.trackLength;
    if (data.trackLength <= 0) {
        LogMessage("CdTool: track %d of \"%s\" is shorter than a frame\n", trackIndex_ + 1,
                   title.c_str());
        return false;
    }
    return true;
}

bool CdTool::AddClip(Time position) {
    CdClipData data;
    if (!SelectedData(data))
        return false;
    // CD clips always go to track 4, the same as NewCdCommand's default.
    NewCdCommand command(data, position, 4);
    // True means the command was executed, not that a clip was added; Do can still return early,
    // for example without a movie.
    command.Execute();
    return true;
}

void CdTool::ApplySelectionToClip() {
    Movie* movie = Movie::Current();
    ClipList* list = movie ? movie->GetClipList() : nullptr;
    Clip* clip = list ? list->GetFirstSelected(false) : nullptr;
    // Nothing is edited unless the movie's first selected clip is a CD clip.
    if (!clip || !clip->GetAsset() || clip->GetAsset()->GetKind() != Asset::kindCd)
        return;
    CdClipData data;
    if (!SelectedData(data))
        return;
    EditCdCommand command(data);
    command.Execute();
}

bool CdTool::ShowClip(const Clip& clip) {
    auto* asset = dynamic_cast<const CdAsset*>(clip.GetAsset());
    if (!asset)
        return false;
    // The title and track are selected whether or not the clip's disc is in the drive.
    SelectTitle(asset->GetFileName(), asset->GetTrackText());
    // False without a device or when the clip's CD name differs from the drive's identity.
    return device_ && asset->GetCdName() == device_->GetIdentity();
}

} // namespace orvik
