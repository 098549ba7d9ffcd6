#pragma once

#include "base/Time.h"
#include "model/MovieFormat.h"
#include "output/MakingSession.h"
#include "ui/MakeMoviePane.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class ClipList;
class CompressorList;
class OrvikApp;

// The Make Movie panel's half for a file: the file's name and folder, the
// picture and sound switches, the options (compressor, preset, size, rate,
// quality, data rate, sound), the estimated size against the free space,
// and Make with its progress and Cancel. The making runs on a thread of its
// own over a copy of the movie taken when it starts (BackgroundMaking), so
// the window stays live; a cancelled or failed making leaves no file and any
// earlier file as it was, and an existing file is replaced only when the
// person agreed.
//
// Used on the user-interface thread only.
class MakeMovieFilePane : public MakeMoviePane {
public:
    // Adds its controls to `form`.
    MakeMovieFilePane(gui::Toolkit& toolkit, gui::Form& form, OrvikApp& app,
                      CompressorList& compressors);
    // Stops a making that runs.
    ~MakeMovieFilePane() override;

    // The format and the file from the settings, shown.
    void Refresh();
    // One tick of the panel's timer while the file target shows.
    void Tick();
    // Asks a running making to stop (it reports when it has).
    void CancelMaking();
    // Stops a running making and waits for it.
    void StopJob();

    bool IsMaking() const { return making_ != nullptr; }
    const std::string& LastFile() const { return lastFile_; }
    std::string OutputPath() const { return session_.Format().path; }
    const MovieFormat& Format() const { return session_.Format(); }

private:
    void ApplyName(const std::string& name);
    void ApplySwitches();
    void Browse();
    void Options();
    void Make();
    bool ConfirmOverwrite(const std::string& path);
    void PlayResult();
    void PollJob();
    void ShowDisk();
    void UpdateButtons();
    double SizeEstimate(bool& actual);

    gui::Toolkit& toolkit_;
    OrvikApp& app_;
    ClipList& movie_;
    CompressorList& compressors_;
    // The format the next making uses.
    MakingSession session_;
    std::unique_ptr<BackgroundMaking> making_;
    std::string folder_;
    std::string lastFile_;
    double knownBytes_ = 0;
    Time knownDuration_ = -1;
    int64_t freeKilobytes_ = -1;
    int ticks_ = 0;
};

} // namespace orvik
