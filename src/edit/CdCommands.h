#pragma once

#include "edit/ClipListCommand.h"

#include <cstdint>
#include <string>

namespace orvik {

class Clip;
class CdAsset;

// What the CD commands share: the CD asset data a new clip is made of.
struct CdClipData {
    std::string title;       // the CD's title, the asset's file name
    std::string cdId;        // the CD identifier
    int32_t trackNumber = 0; // 0-based
    std::string trackText;
    Time trackLength = 0;
    Time trimStart = 0;
    Time clipDuration = 0;

    void Fields(FieldVisitor& v);
    // A CD asset of the data; null (logged by `who`) for a length or
    // duration that makes no sound.
    RefPtr<CdAsset> MakeAsset(const char* who) const;
};

// Adds a stretch of a CD track to the movie at `position` on `track`.
class NewCdCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(NewCdCommand)
public:
    static constexpr uint32_t kNameText = 51000;

    NewCdCommand() = default;
    NewCdCommand(const CdClipData& data, Time position, int32_t track = 4)
        : data(data), position(position), track(track) {}
    uint32_t GetNameId() const override { return kNameText; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;

    CdClipData data;
    Time position = 0;
    int32_t track = 4;
};

// Gives the movie's selected clip, when it is a CD clip, a new CD asset made
// of the data (another disc, track or stretch).
class EditCdCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(EditCdCommand)
public:
    static constexpr uint32_t kNameText = 51000;

    EditCdCommand() = default;
    explicit EditCdCommand(const CdClipData& data) : data(data) {}
    uint32_t GetNameId() const override { return kNameText; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;

    CdClipData data;
};

} // namespace orvik
