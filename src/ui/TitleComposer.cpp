/*
 * Runs a modal dialog for editing the titling library's title document. Compose copies the
 * library's document, fills in a missing frame size and a starter text, builds the controls, and
 * writes the copy back only when OK ends the dialog. Each control edit goes through TakeText into
 * the text chosen in the list, and Changed redraws the preview. ShowText pushes the chosen text
 * back into the controls under the showing_ guard, so setting them does not feed back. The preview
 * blends the document's rendering over a frame decoded from the library's background bitmap, or
 * over a chequerboard. TitleTool picks what to compose over from the editor's selection, runs the
 * titler, copies the result beside the movie and places it with edit steps.
 */
#include "ui/TitleComposer.h"

#include "base/Time.h"
#include "base/Version.h"
#include "edit/EditScript.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/gui/UserInterface.h"
#include "services/Titler.h"
#include "ui/DesktopEditor.h"
#include "ui/PlayerPane.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvik {

namespace {

// Reads four bytes as an unsigned little-endian value: the bytes 40, 0, 0, 0 give 40.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Turns a colour into its position in Colors() so a choice control can show it. A colour that is
// not offered falls back to index 0.
int ColorIndex(uint32_t color) {
    const auto& colors = TitleComposerWindow::Colors();
    for (size_t i = 0; i < colors.size(); ++i)
        if (colors[i].color == color)
            return static_cast<int>(i);
    return 0;
}

// Turns a choice index back into a colour. An index out of range, such as -1 from a control with
// nothing chosen, gives the first colour instead of reading past the table.
uint32_t ColorAt(int index) {
    const auto& colors = TitleComposerWindow::Colors();
    return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[index].color
                                                                    : colors[0].color;
}

// Labels in the same order as Colors(), so a choice control's index maps straight back through
// ColorAt.
std::vector<std::string> ColorNames() {
    std::vector<std::string> names;
    for (const auto& c : TitleComposerWindow::Colors())
        names.emplace_back(c.name);
    return names;
}

} // namespace

// The preview: the title over the movie's frame (or over a chequerboard
// where there is none), scaled into the pane with the frame's shape.
class TitleComposerWindow::Preview : public gui::Pane {
public:
    explicit Preview(TitleComposerWindow& owner) : owner_(owner) {}
    // Fits the preview's shape by width first, then by height if it is too tall. A 400x400 pane
    // gives 400x300. An 800x300 pane first gives h=600, which is too tall, so h=300 and w=400,
    // centred at x=200.
    void Paint(gui::Canvas& canvas, int width, int height) override {
        canvas.Fill({0, 0, width, height}, {40, 40, 40});
        int w = width, h = width * kPreviewHeight / kPreviewWidth;
        if (h > height) {
            h = height;
            w = height * kPreviewWidth / kPreviewHeight;
        }
        // The picture is drawn only once RenderPreview has filled it to the full RGB size; before
        // that the pane shows just the grey fill.
        if (owner_.picture_.size() == size_t(kPreviewWidth) * kPreviewHeight * 3)
            canvas.Image({(width - w) / 2, (height - h) / 2, w, h}, owner_.picture_.data(),
                         kPreviewWidth, kPreviewHeight, kPreviewWidth * 3);
    }

private:
    TitleComposerWindow& owner_;
};

// Built on first use. The order fixes the indices that the choice controls store, so entries may
// be added but not reordered.
const std::vector<TitleComposerWindow::NamedColor>& TitleComposerWindow::Colors() {
    static const std::vector<NamedColor> colors = {
        {"White", 0xFFFFFF},  {"Black", 0x000000},      {"Red", 0x0000FF},  {"Yellow", 0x00FFFF},
        {"Green", 0x00C000},  {"Blue", 0xFF0000},       {"Grey", 0x808080}, {"Orange", 0x0080FF},
        {"Purple", 0x800080}, {"Light blue", 0xFFC080},
    };
    return colors;
}

// Index 0 is the empty family, which Build labels "Default". ShowText and TakeText convert between
// family and choice index by position, so this order must match Build's list.
const std::vector<std::string>& TitleComposerWindow::Families() {
    static const std::vector<std::string> families = {"", "Sans", "Serif", "Monospace"};
    return families;
}

// Installing itself here is what makes the titling library's Compose calls reach this window.
TitleComposerWindow::TitleComposerWindow(gui::Toolkit& toolkit)
    : toolkit_(toolkit), preview_(std::make_unique<Preview>(*this)) {
    TitleComposer::Install(this);
}

// Uninstalls only while it is still the installed composer, so another composer installed later is
// left in place.
TitleComposerWindow::~TitleComposerWindow() {
    if (&TitleComposer::Current() == this)
        TitleComposer::Install(nullptr);
}

// Answers 1 when OK ended the dialog and the library's document was replaced. It answers 0 on
// cancel, or while a composition already runs (dialog_ set), without opening a second dialog.
int TitleComposerWindow::Compose(VantaUl& library) {
    if (dialog_)
        return 0; // one composition at a time
    // Works on a copy so that cancelling leaves the library's document as it was.
    document_ = library.Document();
    if (document_.frameWidth < 1 || document_.frameHeight < 1) {
        document_.frameWidth = library.TvWidth();
        document_.frameHeight = library.TvHeight();
    }
    // A new document gets one outlined starter text. For a 720x576 frame: pixelHeight max(8, 72) =
    // 72, x = 72, y = 384.
    if (document_.texts.empty()) {
        TitleText text;
        text.text = "Title";
        text.pixelHeight = static_cast<uint32_t>(std::max(8, document_.frameHeight / 8));
        text.x = document_.frameWidth / 10;
        text.y = document_.frameHeight * 2 / 3;
        text.flags = TitleText::outline;
        document_.texts.push_back(text);
    }
    current_ = 0;
    // The background is decoded before the first RenderPreview, so the first preview already shows
    // the frame.
    SetBackground(library.Background());

    std::unique_ptr<gui::Dialog> dialog = toolkit_.CreateDialog("Title", "titleComposer");
    // Set before Build because ShowText, TakeText and the callbacks reach the controls through
    // dialog_, and ShowText does nothing while it is null.
    dialog_ = dialog.get();
    // Closing through the window's box is always allowed; any result other than 1 counts as cancel
    // below.
    dialog->onClose = [] { return true; };
    Build(*dialog);
    ShowText();
    RenderPreview();
    const int result = dialog->RunModal();
    // Cleared before the dialog is destroyed, so nothing reaches it through dialog_ afterwards and
    // Compose can run again.
    dialog_ = nullptr;
    dialog->onClose = nullptr;
    dialog.reset();
    if (result != 1)
        return 0;
    library.Document() = document_;
    return 1;
}

// The control names are the keys by which ShowText, TakeText and the callbacks read and set the
// controls; a name changed here must change there too.
void TitleComposerWindow::Build(gui::Dialog& d) {
    std::vector<std::string> families = {"Default", "Sans", "Serif", "Monospace"};
    std::vector<std::string> colors = ColorNames();
    d.AddHeading("Texts");
    // Choosing in the list only moves current_ and refreshes the controls. The document is
    // unchanged, so the preview is not redrawn.
    d.AddList("titleTexts", {}, -1, [this](int i) {
        current_ = i;
        ShowText();
    });
    // A new text copies the chosen one's style and goes one line lower, capped so it fits above
    // the frame's bottom and kept at 0 or more. With frame height 576 and size 72: y 384 becomes
    // min(456, 504) = 456, and y 500 becomes 504.
    d.AddButton("titleAddText", "Add Text", [this] {
        TitleText text = Current() ? *Current() : TitleText();
        text.text = "Text";
        text.y = std::min(text.y + static_cast<int32_t>(text.pixelHeight),
                          document_.frameHeight - static_cast<int32_t>(text.pixelHeight));
        text.y = std::max(text.y, 0);
        // When the document is full, nothing is added and nothing is said.
        if (document_.texts.size() >= TitleDocument::kMaxTexts)
            return;
        document_.texts.push_back(text);
        current_ = static_cast<int>(document_.texts.size()) - 1;
        ShowText();
        Changed();
    });
    d.AddButton("titleRemoveText", "Remove Text", [this] {
        if (!Current())
            return;
        // Current() succeeded, so current_ is a valid index here.
        document_.texts.erase(document_.texts.begin() + current_);
        // The chosen index stays where it was (now the next text) or moves back to the new last
        // one. An emptied list gives -1, and Current() then returns null, which disables the
        // controls.
        current_ = std::min<int>(current_, static_cast<int>(document_.texts.size()) - 1);
        ShowText();
        Changed();
    });
    d.NewRow();
    d.AddText("", "Text:");
    // Every text control's callback funnels into TakeText, which reads all the controls at once.
    d.AddField("titleText", "", [this](const std::string&) { TakeText(); });
    d.NewRow();
    d.AddText("", "Font:");
    d.AddChoice("titleFont", families, 0, [this](int) { TakeText(); });
    d.AddText("", "Size:");
    d.AddNumber("titleSize", 8, 400, 48, [this](int) { TakeText(); });
    d.AddCheck("titleBold", "Bold", false, [this](bool) { TakeText(); });
    d.AddCheck("titleItalic", "Italic", false, [this](bool) { TakeText(); });
    d.AddText("", "Colour:");
    d.AddChoice("titleColor", colors, 0, [this](int) { TakeText(); });
    d.NewRow();
    d.AddCheck("titleOutline", "Outline", false, [this](bool) { TakeText(); });
    d.AddChoice("titleOutlineColor", colors, 1, [this](int) { TakeText(); });
    d.AddCheck("titleShadow", "Shadow", false, [this](bool) { TakeText(); });
    d.AddChoice("titleShadowColor", colors, 1, [this](int) { TakeText(); });
    d.AddText("", "Left:");
    // The Left and Top ranges are fixed at build time from the frame size, the same bounds that
    // TakeText clamps to.
    d.AddNumber("titleX", 0, document_.frameWidth, 0, [this](int) { TakeText(); });
    d.AddText("", "Top:");
    d.AddNumber("titleY", 0, document_.frameHeight, 0, [this](int) { TakeText(); });
    d.NewRow();
    // The background's on/off state lives only in fillAlpha, where 0 means off. Turning it on
    // takes the slider's opacity, at least 1, so the value is not read as off.
    d.AddCheck("titleBackground", "Background", document_.fillAlpha > 0, [this](bool on) {
        document_.fillAlpha =
            on ? std::max<uint32_t>(dialog_->Value("titleBackgroundAlpha"), 1) : 0;
        Changed();
    });
    d.AddChoice("titleBackgroundColor", colors, ColorIndex(document_.fillColor), [this](int i) {
        document_.fillColor = ColorAt(i);
        Changed();
    });
    d.AddText("", "Opacity:");
    // Starts at the document's opacity, or 160 when the background is off. Moves change fillAlpha
    // only while the background is on, so the slider holds the opacity until the box is checked.
    d.AddSlider("titleBackgroundAlpha", 1, 255,
                document_.fillAlpha > 0 ? static_cast<int>(document_.fillAlpha) : 160,
                [this](int alpha) {
                    if (document_.fillAlpha > 0) {
                        document_.fillAlpha = static_cast<uint32_t>(alpha);
                        Changed();
                    }
                });
    d.NewRow();
    d.AddPane("titlePreview", preview_.get(), 320, 240, true);
    d.NewRow();
    d.AddStretch();
    // OK reads the controls once more before ending, so an edit whose callback has not yet run is
    // kept.
    d.AddButton("titleOk", "OK", [this] {
        TakeText();
        dialog_->EndModal(1);
    });
    d.AddButton("titleCancel", "Cancel", [this] { dialog_->EndModal(0); });
}

// Null when nothing is chosen: current_ is -1, or past the end after a removal.
TitleText* TitleComposerWindow::Current() {
    return current_ >= 0 && static_cast<size_t>(current_) < document_.texts.size()
               ? &document_.texts[static_cast<size_t>(current_)]
               : nullptr;
}

// The controls show the chosen text.
void TitleComposerWindow::ShowText() {
    if (!dialog_)
        return;
    gui::Dialog& d = *dialog_;
    // While the controls are being set, their callbacks run TakeText, which returns at once.
    // Without this guard, half-set controls would be written back into the text.
    showing_ = true;
    std::vector<std::string> names;
    for (const TitleText& t : document_.texts)
        names.push_back(t.text.empty() ? "(empty)" : t.text);
    d.SetItems("titleTexts", names, current_);
    const TitleText* t = Current();
    for (const char* name : {"titleText", "titleFont", "titleSize", "titleBold", "titleItalic",
                             "titleColor", "titleOutline", "titleOutlineColor", "titleShadow",
                             "titleShadowColor", "titleX", "titleY", "titleRemoveText"})
        d.SetEnabled(name, t != nullptr);
    if (t) {
        d.SetText("titleText", t->text);
        const auto& families = Families();
        // A family that is not in Families() shows as index 0; a later TakeText would then store
        // the empty family.
        auto family = std::find(families.begin(), families.end(), t->family);
        d.SetValue("titleFont",
                   family == families.end() ? 0 : static_cast<int>(family - families.begin()));
        d.SetValue("titleSize", static_cast<int>(t->pixelHeight));
        d.SetValue("titleBold", (t->flags & TitleText::bold) ? 1 : 0);
        d.SetValue("titleItalic", (t->flags & TitleText::italic) ? 1 : 0);
        d.SetValue("titleColor", ColorIndex(t->color));
        d.SetValue("titleOutline", (t->flags & TitleText::outline) ? 1 : 0);
        d.SetValue("titleOutlineColor", ColorIndex(t->outlineColor));
        d.SetValue("titleShadow", (t->flags & TitleText::shadow) ? 1 : 0);
        d.SetValue("titleShadowColor", ColorIndex(t->shadowColor));
        d.SetValue("titleX", t->x);
        d.SetValue("titleY", t->y);
    }
    showing_ = false;
}

// The chosen text takes what the controls show.
void TitleComposerWindow::TakeText() {
    TitleText* t = Current();
    // Also returns during ShowText; see showing_.
    if (!dialog_ || !t || showing_)
        return;
    gui::Dialog& d = *dialog_;
    std::string text = d.Text("titleText");
    // Cut to kMaxTextBytes bytes.
    if (text.size() > TitleDocument::kMaxTextBytes)
        text.resize(TitleDocument::kMaxTextBytes);
    t->text = text;
    const auto& families = Families();
    int family = d.Value("titleFont");
    // An index out of range gives the empty family.
    t->family = family >= 0 && static_cast<size_t>(family) < families.size() ? families[family]
                                                                             : std::string();
    // Clamped to 1..400, although the control itself starts at 8.
    t->pixelHeight = static_cast<uint32_t>(std::clamp(d.Value("titleSize"), 1, 400));
    // Rebuilt from the four check boxes, so any other flag bits are cleared.
    uint32_t flags = 0;
    if (d.Value("titleBold"))
        flags |= TitleText::bold;
    if (d.Value("titleItalic"))
        flags |= TitleText::italic;
    if (d.Value("titleOutline"))
        flags |= TitleText::outline;
    if (d.Value("titleShadow"))
        flags |= TitleText::shadow;
    t->flags = flags;
    t->color = ColorAt(d.Value("titleColor"));
    t->outlineColor = ColorAt(d.Value("titleOutlineColor"));
    t->shadowColor = ColorAt(d.Value("titleShadowColor"));
    // Kept inside the frame, as the controls' ranges are.
    t->x = std::clamp(d.Value("titleX"), 0, document_.frameWidth);
    t->y = std::clamp(d.Value("titleY"), 0, document_.frameHeight);
    // The list names the texts by what they say.
    ShowText();
    Changed();
}

void TitleComposerWindow::Changed() {
    RenderPreview();
    // The redraw comes first, so the invalidated pane paints the new picture_.
    preview_->Invalidate();
}

// The movie's frame from the library's background bitmap (header and
// pixels, 24 or 32 bits), scaled to the preview.
void TitleComposerWindow::SetBackground(const std::vector<uint8_t>& packed) {
    // Cleared first, so a bitmap that is rejected leaves no frame and the preview shows the
    // chequerboard.
    frame_.clear();
    // Requires a 40-byte header, whose first four bytes hold 40; the pixels start after that
    // header and colors entries of 4 bytes each.
    if (packed.size() < 40 || Get32(packed.data()) != 40)
        return;
    const int width = static_cast<int32_t>(Get32(packed.data() + 4));
    const int height = static_cast<int32_t>(Get32(packed.data() + 8));
    // Bits per pixel, a 16-bit little-endian value at byte 14.
    const int bits = packed[14] | (packed[15] << 8);
    const uint32_t colors = Get32(packed.data() + 32);
    // A negative height means rows stored top-down; a positive one means bottom-up, which is
    // handled in the loop.
    const int rows = std::abs(height);
    // Only 24- or 32-bit pixels up to 8192 on a side are taken, which keeps the size arithmetic
    // below small.
    if (width < 1 || rows < 1 || width > 8192 || rows > 8192 || (bits != 24 && bits != 32) ||
        colors > 256)
        return;
    // Each row is padded to a multiple of 4 bytes. A width of 101 at 24 bits needs 303 bytes, so
    // the stride is (2424 + 31) / 32 * 4 = 304.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t offset = 40 + size_t(colors) * 4;
    // Data too short is rejected before any row is read.
    if (packed.size() < offset + stride * rows)
        return;
    frame_.resize(size_t(kPreviewWidth) * kPreviewHeight * 3);
    // Nearest-neighbour scaling. With 576 source rows, preview row 100 reads row 200, or row 375
    // when the rows are stored bottom-up.
    for (int y = 0; y < kPreviewHeight; ++y) {
        int sy = y * rows / kPreviewHeight;
        if (height > 0)
            sy = rows - 1 - sy; // bottom-up rows
        const uint8_t* row = packed.data() + offset + stride * sy;
        for (int x = 0; x < kPreviewWidth; ++x) {
            // Source column x * width / kPreviewWidth, bits / 8 bytes per pixel; a 32-bit pixel's
            // fourth byte is not read.
            const uint8_t* p = row + size_t(x * width / kPreviewWidth) * (bits / 8);
            uint8_t* out = &frame_[(size_t(y) * kPreviewWidth + x) * 3];
            // The source is stored blue, green, red; frame_ holds red, green, blue.
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
}

void TitleComposerWindow::RenderPreview() {
    const size_t area = size_t(kPreviewWidth) * kPreviewHeight;
    // Zeroed (fully transparent) before rendering, and zeroed again if rendering fails, so the
    // preview shows the bare background instead of a partial title.
    title_.assign(area * 4, 0);
    if (!document_.RenderInto(title_.data(), kPreviewWidth, kPreviewHeight, kPreviewWidth * 4))
        title_.assign(area * 4, 0);
    picture_.resize(area * 3);
    for (int y = 0; y < kPreviewHeight; ++y)
        for (int x = 0; x < kPreviewWidth; ++x) {
            const size_t i = size_t(y) * kPreviewWidth + x;
            uint8_t under[3];
            // frame_ is used only when it has the exact preview size; otherwise 16-pixel grey
            // squares alternate.
            if (frame_.size() == area * 3) {
                std::memcpy(under, &frame_[i * 3], 3);
            } else {
                // A chequerboard where there is no frame: the title's
                // transparency shows.
                uint8_t grey = ((x / 16 + y / 16) % 2) ? 150 : 100;
                under[0] = under[1] = under[2] = grey;
            }
            const uint8_t* t = &title_[i * 4];
            // A premultiplied blend: out = title + under * (255 - alpha) / 255, rounded. With
            // alpha 128, title 100 and under 200: 100 + 25527 / 255 = 200. min(255, ...) caps the
            // sum.
            const int keep = 255 - t[3];
            uint8_t* out = &picture_[i * 3];
            // Title rows are blue, green, red; the picture red, green, blue.
            for (int c = 0; c < 3; ++c)
                out[c] =
                    static_cast<uint8_t>(std::min(255, t[2 - c] + (under[c] * keep + 127) / 255));
        }
}

// --- TitleTool -----------------------------------------------------------------

TitleTool::TitleTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player)
    : editor_(editor), player_(player), composer_(toolkit) {}

// Copies the file into the movie's folder, or into Movie::MovieFolder() when the movie has no
// path. Only the last path component of MakeTitleName is used, and it is cut to 80 bytes. An empty
// name, or one starting with a dot, gets "Title " in front.
std::string TitleTool::KeepBesideMovie(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const std::string& project = editor_.GetMovie().GetPathName();
    const fs::path folder =
        project.empty() ? fs::path(Movie::MovieFolder()) : fs::path(project).parent_path();
    // The title's text, as a file name may hold it.
    std::string name = fs::path(Titler::MakeTitleName(text)).filename().string();
    if (name.size() > 80)
        name.resize(80);
    if (name.empty() || name[0] == '.')
        name = "Title " + name;
    const std::string extension = fs::path(path).extension().string();
    std::error_code error;
    // Failure is only recorded in error; a folder that cannot be made shows up as a failed copy
    // and the working path is returned.
    fs::create_directories(folder, error);
    // Tries "name", then "name (2)" up to "name (999)", and copies to the first that does not
    // exist.
    for (int n = 1; n < 1000; ++n) {
        fs::path target = folder / (n == 1 ? name + extension
                                           : name + " (" + std::to_string(n) + ")" + extension);
        if (fs::exists(target, error))
            continue;
        if (fs::copy_file(path, target, error))
            return target.string();
        // A failed copy ends the search instead of trying the next name.
        break;
    }
    // The working file will do where the movie's folder takes no file.
    return path;
}

ToolEntry TitleTool::Entry() {
    // "titleTool" is also the key for this tool's tip and its toolbox name.
    return {"titleTool", "Title", [this] { NewTitle(); }};
}

bool TitleTool::NewTitle() {
    Titler* titler = Titler::Instance();
    if (!titler) {
        UserInterface::Current().MessageBox("Titles cannot be made here: there is no titler.",
                                            kProductName, UserInterface::ok,
                                            UserInterface::warning);
        return false;
    }
    // The player stops: its pictures of titles wait for the titler while
    // the composition runs.
    player_.Stop();
    // A selected title on the title track is edited in its place; else a
    // new one goes over the selected clip of the video track, or at the
    // position.
    Time at = player_.Position();
    Time duration = DesktopEditor::kGraphicDuration;
    std::string editing;
    int32_t editingPosition = -1, position = -1;
    // Walks the clips in list order; position counts every clip, skipped ones included, so
    // editingPosition is the index that Click expects. The first selected clip that is a title on
    // the graphic track, or any clip on the video track, decides the start and length. Clips on
    // other tracks are passed over.
    for (const RefPtr<Clip>& c : editor_.List().GetClips()) {
        ++position;
        if (!c->IsSelected() || c->IsTransition() || !c->GetAsset())
            continue;
        if (c->GetTrack() == DesktopEditor::kGraphicTrack &&
            Titler::IsTitleFile(c->GetAsset()->GetFileName())) {
            editing = c->GetAsset()->GetFileName();
            editingPosition = position;
        } else if (c->GetTrack() != DesktopEditor::kVideoTrack) {
            continue;
        }
        at = c->GetStart();
        duration = c->GetDuration();
        break;
    }
    // Before composing, the titler is given the track and time to draw its background from.
    titler->SetBackgroundSource(DesktopEditor::kGraphicTrack, at);
    // An empty path means the person cancelled.
    const std::string path = editing.empty() ? titler->NewTitle() : titler->EditTitle(editing);
    if (path.empty())
        return false; // cancelled: nothing changes
    if (!editing.empty()) {
        // The edited title takes the old one's place (and only its).
        if (!editor_.Click(editingPosition, 0))
            return false;
        EditStep remove;
        remove.verb = EditStep::Verb::Delete;
        if (!editor_.Run(remove))
            return false;
    }
    EditStep step;
    step.verb = EditStep::Verb::InsertGraphic;
    // Takes the span of the old title or the video clip, or else the player's position with the
    // default graphic length.
    step.path = KeepBesideMovie(path, titler->GetText());
    step.duration = duration;
    step.at = at;
    step.track = DesktopEditor::kGraphicTrack;
    return editor_.Run(step);
}

} // namespace orvik
