#pragma once

#include "platform/gui/Toolkit.h"
#include "platform/titling/TitleDocument.h"
#include "platform/titling/VantaUl.h"
#include "ui/ModePanel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class DesktopEditor;
class PlayerPane;

// The title composer: the window in which a person writes a title (its
// texts, each with font, size, colour, outline and shadow, and the title's
// background) and sees it over the movie's frame as it will show. The
// titling library runs it through TitleComposer::Compose while it is
// installed; it answers whether the person confirmed.
//
// Used on the user-interface thread only.
class TitleComposerWindow : public TitleComposer {
public:
    // The size the preview draws the title at.
    static constexpr int kPreviewWidth = 384;
    static constexpr int kPreviewHeight = 288;
    // The colours offered, by name (red in the low byte).
    struct NamedColor {
        const char* name;
        uint32_t color;
    };
    static const std::vector<NamedColor>& Colors();
    static const std::vector<std::string>& Families();

    explicit TitleComposerWindow(gui::Toolkit& toolkit);
    ~TitleComposerWindow() override;
    TitleComposerWindow(const TitleComposerWindow&) = delete;
    TitleComposerWindow& operator=(const TitleComposerWindow&) = delete;

    int Compose(VantaUl& library) override;

    // While the window shows: the title as edited, and the preview as drawn
    // last (the title alone, top-down rows of blue, green, red and alpha
    // premultiplied, kPreviewWidth x kPreviewHeight; and the picture shown,
    // the title over the frame, rows of red, green, blue).
    const TitleDocument& Document() const { return document_; }
    const std::vector<uint8_t>& PreviewTitle() const { return title_; }
    const std::vector<uint8_t>& PreviewPicture() const { return picture_; }

private:
    class Preview;
    void Build(gui::Dialog& d);
    void ShowText();
    void TakeText();
    void Changed();
    void RenderPreview();
    void SetBackground(const std::vector<uint8_t>& packed);
    TitleText* Current();

    gui::Toolkit& toolkit_;
    std::unique_ptr<Preview> preview_;
    gui::Dialog* dialog_ = nullptr;
    TitleDocument document_;
    int current_ = -1;
    bool showing_ = false;
    // The movie's frame behind the title, scaled to the preview (RGB rows).
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> title_;
    std::vector<uint8_t> picture_;
};

// The title tool of the toolbox: composes a new title over the selected
// clip (or at the player's position) and puts it on the title track with
// the editing language's "insert graphic" line; a selected title is edited
// and the edited one takes its place (its "delete" and "insert graphic"). The title file is kept
// beside the movie under the title's text.
class TitleTool {
public:
    TitleTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player);
    ToolEntry Entry();
    // Composes and places a title (or edits the selected one); whether one
    // went into the movie.
    bool NewTitle();
    TitleComposerWindow& Composer() { return composer_; }

private:
    // A copy of the title file `path` beside the movie, named by the
    // title's `text`, where the Titles page finds it; `path` itself when no
    // copy can be made.
    std::string KeepBesideMovie(const std::string& path, const std::string& text);

    DesktopEditor& editor_;
    PlayerPane& player_;
    TitleComposerWindow composer_;
};

} // namespace orvik
