#pragma once

#include "output/AviFileMaker.h"
#include "output/Conformer.h"

#include <cstdint>
#include <string>

namespace orvik {

class CompressorList;

// The make-movie target that writes a file: it checks the output path (never
// the project or one of the movie's own media files, an existing file only
// when overwriting is allowed, room on the disk), conforms the movie's sound,
// then runs the file maker and follows it once a second until the file is in
// place, the making failed, or it was cancelled. Headless: the desktop's
// panel shows what it reports.
class FileConformer : public Conformer {
public:
    enum class Outcome { kIdle, kBusy, kDone, kFailed, kCancelled };

    FileConformer(CompressorList& compressors, FileGraphOwnerFactory factory);
    ~FileConformer() override;

    // Loads the format from the settings (after InitializeDefaults).
    virtual void Refresh();
    virtual void InitializeDefaults() {}

    // The project whose movie is made (refused as output); whether an
    // existing output file may be replaced.
    void SetProjectPath(const std::string& path) { projectPath_ = path; }
    void SetOverwrite(bool on) { overwrite_ = on; }

    // Starts making `format` from the stretch [start, end) of `clips` (end 0:
    // the end of the list). False, with the reason in Message(), when the
    // making is refused; the output is then untouched.
    bool Go(ClipList& clips, Time start = 0, Time end = 0);
    using Conformer::Go;
    // Whether `format`'s output path may be written for `clips`; the reason
    // when not.
    bool CheckOutput(ClipList& clips, std::string& why) const;

    // One tick of the one-second timer.
    void OnProgressTimer();
    void Stop() override;
    void Cancel() override;
    // Hiding the panel while busy stops the making.
    void Show(bool visible) override;

    Outcome GetOutcome() const { return outcome_; }
    const std::string& Message() const { return message_; }
    AviFileMaker& GetMaker() { return maker_; }
    // The overall progress: movie frames done of the stretch (with the
    // conforming pass before it).
    Time ProgressPosition();
    Time ProgressLength() const { return conformTotal + GetRangeLength(); }

    // A format for the clips of a list: size and rate of its scenes, sound
    // of its sound files (MovieFormat::DeriveFrom).
    static bool DeriveFormat(ClipList& clips, const std::string& path, MovieFormat& format);

    // Makes `format` fit the kind of file its path names (.avi, .mpg, .mp4
    // or .wav): a video compressor that cannot write that kind is replaced
    // by one that can (the board's motion-JPEG codec for .avi), unless the
    // person named it (`compressorNamed`), which is refused. Also refuses a
    // picture size the compressor cannot take and a format without a
    // picture rate. False with the reason in `why`.
    static bool FitToOutput(MovieFormat& format, CompressorList& compressors, bool compressorNamed,
                            std::string& why);

protected:
    void StartMaking();
    void End(Outcome outcome, const std::string& message);

    CompressorList& compressors_;
    AviFileMaker maker_;
    std::string projectPath_;
    bool overwrite_ = false;
    Outcome outcome_ = Outcome::kIdle;
    std::string message_;
    Time lastPosition_ = 0;
};

// The file target in use: on its first making it takes the board's own
// motion-JPEG compressor as the format's video compressor, and a format
// naming a board codec that is not installed under that exact name gets the
// installed one.
class FileConformerQX : public FileConformer {
public:
    using FileConformer::FileConformer;
    void Refresh() override;
    void InitializeDefaults() override;
};

} // namespace orvik
