// The desktop's windows on Qt Widgets: panes drawn through a QPainter, the
// main window with its bars, areas and menus, message boxes and choosers,
// the splash screen, and the event loop with posted calls and timers.
#include "platform/gui/Clipboard.h"
#include "platform/gui/Toolkit.h"
#include "platform/gui/UserInterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QSplashScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace orvik::gui {

namespace {

// Only red, green and blue are passed on, so the result is always opaque.
QColor ToQ(Color c) {
    return QColor(c.r, c.g, c.b);
}

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}

// Toolkit::End was called: the program ends, and no window asks anything
// any more. Used on the user-interface thread only.
bool ending = false;

// Draws for a pane through the QPainter of one paint event. It holds the painter by reference, so
// it must not outlive that event.
class PainterCanvas : public Canvas {
public:
    explicit PainterCanvas(QPainter& painter) : p_(painter) {}
    void Fill(const Rect& r, Color c) override { p_.fillRect(r.x, r.y, r.w, r.h, ToQ(c)); }
    void Frame(const Rect& r, Color c) override {
        // With a one-pixel pen, Qt's outline covers one pixel more than the width and height
        // given. Drawing it at w-1 by h-1 keeps it inside r. An empty or negative r draws nothing.
        if (r.w <= 0 || r.h <= 0)
            return;
        p_.setPen(ToQ(c));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r.x, r.y, r.w - 1, r.h - 1);
    }
    void Line(int x1, int y1, int x2, int y2, Color c) override {
        p_.setPen(ToQ(c));
        p_.drawLine(x1, y1, x2, y2);
    }
    void Text(const Rect& r, const std::string& text, Color c, Align align) override {
        p_.setPen(ToQ(c));
        // The text is a single line, centred vertically in r. Any align other than left or center
        // is taken as right.
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        flags |= align == left     ? Qt::AlignLeft
                 : align == center ? Qt::AlignHCenter
                                   : Qt::AlignRight;
        p_.drawText(QRect(r.x, r.y, r.w, r.h), flags, ToQ(text));
    }
    void Image(const Rect& r, const uint8_t* rgb, int width, int height, int stride) override {
        if (!rgb || width <= 0 || height <= 0 || r.w <= 0 || r.h <= 0)
            return;
        // Scaled here, nearest pixel, straight into the window's own pixel
        // format: Qt would otherwise scale and convert on its thread pool.
        QImage image(r.w, r.h, QImage::Format_RGB32);
        for (int y = 0; y < r.h; ++y) {
            // Nearest source row: output row y reads row y*height/r.h. A 480-row image shown 240
            // high reads rows 0, 2, 4 and so on. Rows are stride bytes apart and pixels are three
            // bytes (red, green, blue).
            const uint8_t* row = rgb + static_cast<size_t>(y * height / r.h) * stride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < r.w; ++x) {
                // Columns work the same way: 640 source pixels shown in 320 make output x read
                // source pixel 2x, at byte offset 3*2x in the row.
                const uint8_t* px = row + 3 * (x * width / r.w);
                out[x] = qRgb(px[0], px[1], px[2]);
            }
        }
        p_.drawImage(r.x, r.y, image);
    }
    // Width in pixels of the text in the painter's current font.
    int TextWidth(const std::string& text) override {
        return p_.fontMetrics().horizontalAdvance(ToQ(text));
    }

private:
    QPainter& p_;
};

class QtFrame;

// The tips of the named controls (Toolkit::SetToolTips); user-interface
// thread only.
std::function<std::string(const std::string&)>& ToolTipLookup() {
    // A function-local static. It starts empty, Toolkit::SetToolTips replaces it, and the
    // toolkit's destructor clears it.
    static std::function<std::string(const std::string&)> lookup;
    return lookup;
}

// Runs for each named control as it is placed, and for every widget when the lookup changes.
// Unnamed widgets are skipped.
void ApplyToolTip(QWidget* w) {
    const std::string name = w->objectName().toStdString();
    if (name.empty())
        return;
    const std::function<std::string(const std::string&)>& lookup = ToolTipLookup();
    const std::string tip = lookup ? lookup(name) : std::string();
    // Only the tips given here are taken away again: Qt's own widgets (a
    // file chooser's) keep theirs.
    if (!tip.empty()) {
        w->setToolTip(ToQ(tip));
        w->setProperty("orvikTip", true);
    } else if (w->property("orvikTip").toBool()) {
        w->setToolTip(QString());
        w->setProperty("orvikTip", false);
    }
}

// Only Shift, Control and Alt are carried over; any other Qt modifier is dropped.
uint32_t Modifiers(Qt::KeyboardModifiers m) {
    uint32_t out = 0;
    if (m & Qt::ShiftModifier)
        out |= kShift;
    if (m & Qt::ControlModifier)
        out |= kControl;
    if (m & Qt::AltModifier)
        out |= kAlt;
    return out;
}

// The listed navigation keys get their own codes, and both Return keys share one. Printable ASCII
// passes through as Qt's value, so a letter arrives as its upper-case code (0x41 for A).
// Everything else becomes 0, which the callers treat as no key.
int KeyCode(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
        return kKeyLeft;
    case Qt::Key_Right:
        return kKeyRight;
    case Qt::Key_Up:
        return kKeyUp;
    case Qt::Key_Down:
        return kKeyDown;
    case Qt::Key_Home:
        return kKeyHome;
    case Qt::Key_End:
        return kKeyEnd;
    case Qt::Key_PageUp:
        return kKeyPageUp;
    case Qt::Key_PageDown:
        return kKeyPageDown;
    case Qt::Key_Delete:
        return kKeyDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyReturn;
    case Qt::Key_Escape:
        return kKeyEscape;
    default:
        return qtKey >= 0x20 && qtKey < 0x7f ? qtKey : 0;
    }
}

// One pane in the window: paints it and hands it the mouse and keys. A drag
// started by the pane follows the mouse across the window's panes.
class PaneWidget : public QWidget, public PaneSite {
public:
    // `frame` takes the keys the pane leaves (none in a form of its own).
    PaneWidget(Pane* pane, QtFrame* frame) : pane_(pane), frame_(frame) {
        // StrongFocus lets the pane take the keys both by a click and by Tab.
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, moves arrive only while a button is held. MouseEvent::move therefore
        // always means a press and a move.
        setMouseTracking(false);
        setMinimumSize(120, 80);
        // The pane reaches back through this site to repaint, learn its size and start drags. The
        // destructor unhooks it, so the pane is not left holding a dead site.
        pane_->SetSite(this);
    }
    ~PaneWidget() override { pane_->SetSite(nullptr); }
    Pane* GetPane() const { return pane_; }

    void Invalidate() override { update(); }
    int Width() const override { return width(); }
    int Height() const override { return height(); }
    // Only marks the drag. From now on this widget's moves and its release go to Track instead of
    // to the pane. Qt keeps sending them to the widget the button went down in.
    void BeginDrag(const std::string& payload) override {
        dragging_ = true;
        payload_ = payload;
        dragTarget_ = nullptr;
    }
    void SetFocus() override { setFocus(Qt::OtherFocusReason); }

protected:
    // A fresh canvas for each paint, because the painter is valid only during this event.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PainterCanvas canvas(painter);
        pane_->Paint(canvas, width(), height());
    }
    void resizeEvent(QResizeEvent*) override { pane_->Resized(width(), height()); }
    void mousePressEvent(QMouseEvent* e) override { Send(e, MouseEvent::press); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Send(e, MouseEvent::doubleClick); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) {
            Track(e->globalPosition().toPoint(), false);
            return;
        }
        Send(e, MouseEvent::move);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (dragging_) {
            Track(e->globalPosition().toPoint(), true);
            return;
        }
        Send(e, MouseEvent::release);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override {
        // Whole notches (120 eighths of a degree); a fine wheel's parts add up.
        const QPoint turned = e->angleDelta();
        // Qt reports a turn away from the user as positive; subtracting it makes it negative, so
        // one notch up (120) gives notches = -1. A wheel with only a horizontal part counts that
        // part instead.
        wheelRest_ -= turned.y() != 0 ? turned.y() : turned.x();
        // Division truncates toward zero. A fine wheel sending 40 three times gives 0, 0 and then
        // -1 notches, and the remainder stays in wheelRest_ with its sign.
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        const QPoint at = e->position().toPoint();
        // A partial notch is accepted without calling the pane. An event the pane declines is
        // ignored, so Qt passes it on to the parent widget.
        if (notches == 0 || pane_->Wheel(notches, at.x(), at.y(), Modifiers(e->modifiers())))
            e->accept();
        else
            e->ignore();
    }

private:
    // Every mouse event the pane gets also moves the keyboard focus to it.
    void Send(QMouseEvent* e, MouseEvent::Type type) {
        setFocus(Qt::MouseFocusReason);
        MouseEvent m;
        m.type = type;
        m.x = e->position().toPoint().x();
        m.y = e->position().toPoint().y();
        // button() names the button that changed, which on release is no longer held. buttons()
        // names those held. So left is true on the release of the left button as well as while it
        // is down.
        m.left = (e->button() | e->buttons()) & Qt::LeftButton;
        m.modifiers = Modifiers(e->modifiers());
        pane_->Mouse(m);
    }
    // The pane under a point of the screen, in this window.
    PaneWidget* PaneAt(const QPoint& global) const {
        // childAt gives the deepest widget at that point, so the loop climbs to the nearest
        // PaneWidget. The result is null outside every pane or outside the window.
        QWidget* top = window();
        QWidget* w = top->childAt(top->mapFromGlobal(global));
        while (w && !dynamic_cast<PaneWidget*>(w))
            w = w->parentWidget();
        return static_cast<PaneWidget*>(w);
    }
    // The pane left behind gets DragLeave. The pane under the point gets DragOver with the
    // payload, or Drop on release, in its own coordinates. The source pane can be its own target.
    void Track(const QPoint& global, bool release) {
        PaneWidget* target = PaneAt(global);
        if (dragTarget_ && dragTarget_ != target)
            dragTarget_->pane_->DragLeave();
        dragTarget_ = target;
        if (target) {
            QPoint local = target->mapFromGlobal(global);
            if (release)
                target->pane_->Drop(payload_, local.x(), local.y());
            else
                target->pane_->DragOver(payload_, local.x(), local.y());
        }
        // After the drop, the target is also sent DragLeave, so every run of DragOver calls ends
        // with one. The drag ends whether or not a pane was hit.
        if (release) {
            if (target)
                target->pane_->DragLeave();
            dragging_ = false;
            dragTarget_ = nullptr;
            payload_.clear();
        }
    }

    Pane* pane_;
    // Null for the panes of a form; keyPressEvent then looks for a main window that the widget is
    // in.
    QtFrame* frame_;
    bool dragging_ = false;
    std::string payload_;
    // Eighths of a degree not yet made into a whole notch; it keeps its sign between events.
    int wheelRest_ = 0;
    // The pane last sent DragOver, so it can be sent DragLeave once the pointer moves off it.
    PaneWidget* dragTarget_ = nullptr;
};

// The controls of a form on the widget `W` (a panel in the main window, or
// a window of its own), in rows top to bottom.
template <class W, class Interface> class QtFormOf : public W, public Interface {
public:
    // Starts with one empty row. Each Add call puts its control at the end of the current row, and
    // NewRow starts the next row.
    QtFormOf() {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(6, 6, 6, 6);
        column_->setSpacing(4);
        NewRow();
    }

    // Two NewRow calls in a row leave no blank row: the second one keeps the row that is still
    // empty.
    void NewRow() override {
        // An empty row is taken as it is.
        if (row_ && row_->count() == 0)
            return;
        row_ = new QHBoxLayout;
        row_->setSpacing(6);
        column_->addLayout(row_);
    }
    // A heading takes a row of its own: the row before is closed, and the next control starts a
    // new row.
    void AddHeading(const std::string& text) override {
        NewRow();
        auto* label = new QLabel(ToQ(text));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        row_->addWidget(label);
        NewRow();
    }
    void AddText(const std::string& name, const std::string& text) override {
        auto* label = new QLabel(ToQ(text));
        label->setWordWrap(true);
        Place(name, label);
    }
    void AddButton(const std::string& name, const std::string& text,
                   std::function<void()> clicked) override {
        auto* button = new QPushButton(ToQ(text));
        // Return in a field finishes the field; it does not press a button.
        button->setAutoDefault(false);
        // The callback is copied into the connection. A null callback makes the click do nothing.
        QObject::connect(button, &QPushButton::clicked, [clicked] {
            if (clicked)
                clicked();
        });
        Place(name, button);
    }
    void AddCheck(const std::string& name, const std::string& text, bool checked,
                  std::function<void(bool)> changed) override {
        auto* box = new QCheckBox(ToQ(text));
        box->setChecked(checked);
        QObject::connect(box, &QCheckBox::toggled, [changed](bool on) {
            if (changed)
                changed(on);
        });
        Place(name, box);
    }
    void AddSlider(const std::string& name, int minimum, int maximum, int value,
                   std::function<void(int)> changed) override {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(minimum, maximum);
        slider->setValue(value);
        slider->setMinimumWidth(100);
        QObject::connect(slider, &QSlider::valueChanged, [changed](int v) {
            if (changed)
                changed(v);
        });
        // Stretch 1 means sliders, choices, lists, fields, progress bars and panes share the row's
        // spare width. Labels, buttons, checks and numbers keep their natural width.
        Place(name, slider, 1);
    }
    void AddNumber(const std::string& name, int minimum, int maximum, int value,
                   std::function<void(int)> changed) override {
        auto* spin = new QSpinBox;
        spin->setRange(minimum, maximum);
        spin->setValue(value);
        QObject::connect(spin, &QSpinBox::valueChanged, [changed](int v) {
            if (changed)
                changed(v);
        });
        Place(name, spin);
    }
    void AddChoice(const std::string& name, const std::vector<std::string>& items, int chosen,
                   std::function<void(int)> changed) override {
        auto* combo = new QComboBox;
        // Wide enough for the longest item, also of items set later.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        Fill(combo, items, chosen);
        QObject::connect(combo, &QComboBox::currentIndexChanged, [changed](int i) {
            if (changed)
                changed(i);
        });
        Place(name, combo, 1);
    }
    void AddList(const std::string& name, const std::vector<std::string>& items, int chosen,
                 std::function<void(int)> changed) override {
        auto* list = new QListWidget;
        Fill(list, items, chosen);
        list->setMinimumHeight(80);
        QObject::connect(list, &QListWidget::currentRowChanged, [changed](int i) {
            if (changed)
                changed(i);
        });
        Place(name, list, 1);
    }
    void AddField(const std::string& name, const std::string& value,
                  std::function<void(const std::string&)> changed) override {
        auto* field = new QLineEdit(ToQ(value));
        // editingFinished comes both on Return and on losing focus. The isModified check means
        // Return followed by leaving the field reports the change once, and text set in code
        // through SetText is not reported.
        QObject::connect(field, &QLineEdit::editingFinished, [field, changed] {
            if (changed && field->isModified()) {
                field->setModified(false);
                changed(field->text().toStdString());
            }
        });
        Place(name, field, 1);
    }
    void AddProgress(const std::string& name, int maximum) override {
        auto* bar = new QProgressBar;
        bar->setRange(0, maximum);
        bar->setValue(0);
        Place(name, bar, 1);
    }
    void AddPane(const std::string& name, Pane* pane, int width, int height,
                 bool stretch) override {
        // Made without a frame: keys it leaves go to a main window it is shown in, if there is
        // one.
        auto* widget = new PaneWidget(pane, nullptr);
        widget->setMinimumSize(width, height);
        Place(name, widget, 1);
        // The row just placed is column_'s last item, so stretch gives that whole row the form's
        // spare height.
        if (stretch)
            column_->setStretch(column_->count() - 1, 1);
    }
    // Pushes the controls placed after it to the right end of the row.
    void AddStretch() override { row_->addStretch(1); }

    void SetText(const std::string& name, const std::string& text) override {
        // An unknown name gives null, which each qobject_cast below turns into no change. Fit
        // still runs.
        QWidget* w = Get(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(ToQ(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(ToQ(text));
        else if (auto* field = qobject_cast<QLineEdit*>(w))
            field->setText(ToQ(text));
        Fit();
    }
    void SetValue(const std::string& name, int value) override {
        QWidget* w = Get(name);
        if (!w)
            return;
        // The control's signals are blocked, so a value set in code never calls its changed
        // callback; only the user's changes do.
        QSignalBlocker quiet(w);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(value != 0);
        else if (auto* slider = qobject_cast<QSlider*>(w))
            slider->setValue(value);
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(value);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(value);
        else if (auto* list = qobject_cast<QListWidget*>(w))
            list->setCurrentRow(value);
        else if (auto* bar = qobject_cast<QProgressBar*>(w))
            bar->setValue(value);
    }
    void SetItems(const std::string& name, const std::vector<std::string>& items,
                  int chosen) override {
        QWidget* w = Get(name);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            Fill(combo, items, chosen);
        else if (auto* list = qobject_cast<QListWidget*>(w))
            Fill(list, items, chosen);
        // New items can widen a choice (AdjustToContents), so a window of its own may have to
        // grow.
        Fit();
    }
    void SetEnabled(const std::string& name, bool enabled) override {
        if (QWidget* w = Get(name))
            w->setEnabled(enabled);
    }
    void SetVisible(const std::string& name, bool visible) override {
        if (QWidget* w = Get(name))
            w->setVisible(visible);
        Fit();
    }
    // Returns 0 for an unknown name and for controls that hold no number, such as labels, buttons
    // and fields.
    int Value(const std::string& name) const override {
        QWidget* w = Get(name);
        if (auto* box = qobject_cast<QCheckBox*>(w))
            return box->isChecked() ? 1 : 0;
        if (auto* slider = qobject_cast<QSlider*>(w))
            return slider->value();
        if (auto* spin = qobject_cast<QSpinBox*>(w))
            return spin->value();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentIndex();
        if (auto* list = qobject_cast<QListWidget*>(w))
            return list->currentRow();
        if (auto* bar = qobject_cast<QProgressBar*>(w))
            return bar->value();
        return 0;
    }
    // A check box gives its label, and a choice or list gives the current item's text. The result
    // is empty when nothing is chosen or the name is unknown.
    std::string Text(const std::string& name) const override {
        QWidget* w = Get(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text().toStdString();
        if (auto* field = qobject_cast<QLineEdit*>(w))
            return field->text().toStdString();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText().toStdString();
        if (auto* list = qobject_cast<QListWidget*>(w))
            return list->currentItem() ? list->currentItem()->text().toStdString() : "";
        return {};
    }

private:
    // A named control is registered for the Set and Get calls and given its tip. A second control
    // under the same name replaces the first in the map, while the first stays on screen. An
    // unnamed control cannot be reached later.
    void Place(const std::string& name, QWidget* w, int stretch = 0) {
        if (!name.empty()) {
            w->setObjectName(ToQ(name));
            controls_[name] = w;
            ApplyToolTip(w);
        }
        row_->addWidget(w, stretch);
    }
    // The controls' content changed: a window of its own grows to show it
    // all (a panel of the main window lives in the window's layout).
    virtual void Fit() {}
    QWidget* Get(const std::string& name) const {
        auto it = controls_.find(name);
        return it == controls_.end() ? nullptr : it->second;
    }
    // Signals are blocked while refilling, so clearing and choosing report nothing. A chosen of -1
    // leaves no item current.
    static void Fill(QComboBox* combo, const std::vector<std::string>& items, int chosen) {
        QSignalBlocker quiet(combo);
        combo->clear();
        for (const std::string& item : items)
            combo->addItem(ToQ(item));
        combo->setCurrentIndex(chosen);
    }
    static void Fill(QListWidget* list, const std::vector<std::string>& items, int chosen) {
        QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& item : items)
            list->addItem(ToQ(item));
        list->setCurrentRow(chosen);
    }

    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    // Maps each name to its control. The widgets are owned through Qt's parent chain, not by this
    // map.
    std::map<std::string, QWidget*> controls_;
};

using QtPanel = QtFormOf<QWidget, Form>;

// A form in a window of its own. onClose can refuse both the close box and Esc.
class QtDialog : public QtFormOf<QDialog, Dialog> {
public:
    QtDialog(const std::string& title, const std::string& name) {
        setWindowTitle(ToQ(title));
        setObjectName(ToQ(name));
    }
    // Shown without blocking, grown to fit its controls first, and brought in front of other
    // windows.
    void Show() override {
        setModal(false);
        Fit();
        show();
        raise();
    }
    void ShowFullScreen() override {
        setModal(false);
        showFullScreen();
        raise();
        activateWindow();
    }
    // Once the program is ending, no new modal loop starts and the result is Rejected at once.
    // Otherwise exec blocks in a nested loop until EndModal, Esc or End.
    int RunModal() override { return ending ? QDialog::Rejected : exec(); }
    void EndModal(int result) override { done(result); }
    // Only hides the dialog. The object stays, and Show brings it back with its controls as they
    // were.
    void Close() override { hide(); }
    bool IsShown() const override { return isVisible(); }
    void Resize(int width, int height) override { resize(width, height); }
    bool SaveScreenshot(const std::string& path) override {
        return grab().toImage().save(ToQ(path), "PNG");
    }

protected:
    // Grows but never shrinks: each side becomes the larger of the current size and the layout's
    // hint, so a size the user enlarged to is kept. activate runs first so the hints include
    // controls just added.
    void Fit() override {
        QLayout* rows = layout();
        if (!rows)
            return;
        rows->activate();
        const QSize hint = sizeHint().expandedTo(minimumSizeHint());
        const int w = std::max(width(), hint.width());
        int h = std::max(height(), hint.height());
        // Wrapped texts take the height they need at that width.
        if (rows->hasHeightForWidth())
            h = std::max(h, rows->totalHeightForWidth(w));
        if (w != width() || h != height())
            resize(w, h);
    }
    void closeEvent(QCloseEvent* e) override {
        if (onClose && !onClose()) {
            e->ignore();
            return;
        }
        QDialog::closeEvent(e);
    }
    void reject() override {
        // Esc: asked like the close box.
        if (onClose && !onClose())
            return;
        QDialog::reject();
    }
};

// The main window: a top bar, then three areas (library, player and movie). Each area has a bar
// and a stack of panes and forms, of which one shows at a time.
class QtFrame : public QMainWindow, public orvik::gui::Frame {
public:
    QtFrame() {
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(4);
        topBar_ = new QHBoxLayout;
        column->addLayout(topBar_);

        // Library and player sit side by side in a 3 : 2 ratio, above the movie area in another 3
        // : 2 ratio, and the user can move both splitters. The player's bar is below its stack;
        // the others' bars are above theirs.
        auto* upper = new QSplitter(Qt::Horizontal);
        upper->addWidget(MakeArea(Area::library, Bar::library, false));
        upper->addWidget(MakeArea(Area::player, Bar::player, true));
        upper->setStretchFactor(0, 3);
        upper->setStretchFactor(1, 2);
        auto* split = new QSplitter(Qt::Vertical);
        split->addWidget(upper);
        split->addWidget(MakeArea(Area::movie, Bar::movie, false));
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 2);
        column->addWidget(split, 1);
        setCentralWidget(central);
        // statusBar() creates the bar, so it takes its place in the window before the first
        // message.
        statusBar()->showMessage(QString());
        // Files from a file manager; the panes' own drags never leave the
        // window as drops.
        setAcceptDrops(true);
    }

    void SetTitle(const std::string& title) override { setWindowTitle(ToQ(title)); }
    void SetStatus(const std::string& text) override { statusBar()->showMessage(ToQ(text)); }
    // Several controls can share one command id. UpdateCommand and SetCommandVisible reach them
    // all through buttons_ and actions_.
    void AddButton(Bar bar, uint32_t id, const std::string& text,
                   const std::string& name) override {
        auto* button = new QPushButton(ToQ(text));
        button->setObjectName(ToQ(name));
        // The button never takes the keyboard focus, so clicking it leaves the keys with the pane
        // that had them.
        button->setFocusPolicy(Qt::NoFocus);
        // Bars give way at the small layout rather than widen the window.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        QObject::connect(button, &QPushButton::clicked, [this, id] { Command(id); });
        ApplyToolTip(button);
        BarLayout(bar)->addWidget(button);
        buttons_[id].push_back(button);
    }
    void AddMenu(const std::string& menu, const std::string& text) override {
        // A reference into menus_: the first call for a key adds the menu to the bar, and later
        // calls only retitle it.
        QMenu*& m = menus_[menu];
        if (!m)
            m = menuBar()->addMenu(ToQ(text));
        else
            m->setTitle(ToQ(text));
    }
    void AddMenuItem(const std::string& menu, uint32_t id, const std::string& text,
                     const std::string& shortcut) override {
        QMenu*& m = menus_[menu];
        // An item for a menu not yet added creates that menu, titled with its key; a later AddMenu
        // retitles it.
        if (!m)
            m = menuBar()->addMenu(ToQ(menu));
        QAction* action = m->addAction(ToQ(text));
        // Its command, for those who find items by it (tests).
        action->setData(QVariant::fromValue(id));
        if (!shortcut.empty())
            action->setShortcut(QKeySequence(ToQ(shortcut)));
        QObject::connect(action, &QAction::triggered, [this, id] { Command(id); });
        actions_[id].push_back(action);
    }
    void AddMenuSeparator(const std::string& menu) override {
        auto it = menus_.find(menu);
        if (it != menus_.end())
            it->second->addSeparator();
    }
    // Moves a menu's title among the bar's menus, counting position among the menus left after
    // taking it out. A position at or past the end appends it. A negative position leaves it off
    // the bar, and its items stay.
    void PlaceMenu(const std::string& menu, int position) override {
        auto it = menus_.find(menu);
        if (it == menus_.end())
            return;
        QMenuBar* bar = menuBar();
        QAction* title = it->second->menuAction();
        bar->removeAction(title);
        if (position < 0)
            return;
        const QList<QAction*> shown = bar->actions();
        bar->insertAction(position < shown.size() ? shown[position] : nullptr, title);
    }
    // Applies to every button and menu item of the command, and an empty text keeps the current
    // one. Once checked, a control stays checkable, so a later false shows it unchecked rather
    // than turning it back into a plain button.
    void UpdateCommand(uint32_t id, const std::string& text, bool enabled, bool checked) override {
        for (QPushButton* b : buttons_[id]) {
            // Buttons show only the part before the first tab: "Play", a tab and "Space" shows as
            // "Play". The menu item keeps the whole text.
            if (!text.empty())
                b->setText(ToQ(text.substr(0, text.find('\t'))));
            b->setEnabled(enabled);
            b->setCheckable(checked || b->isCheckable());
            b->setChecked(checked);
        }
        for (QAction* a : actions_[id]) {
            if (!text.empty())
                a->setText(ToQ(text));
            a->setEnabled(enabled);
            a->setCheckable(checked || a->isCheckable());
            a->setChecked(checked);
        }
    }
    void AddLabel(Bar bar, const std::string& name) override {
        auto* label = new QLabel;
        label->setObjectName(ToQ(name));
        label->setMinimumWidth(72);
        BarLayout(bar)->addWidget(label);
        labels_[name] = label;
    }
    // A fixed-size pane in a bar. It never takes the focus, so it gets the mouse but not the keys.
    void AddBarPane(Bar bar, Pane* pane, const std::string& name, int width, int height) override {
        auto* widget = new PaneWidget(pane, this);
        widget->setObjectName(ToQ(name));
        widget->setFixedSize(width, height);
        widget->setFocusPolicy(Qt::NoFocus);
        BarLayout(bar)->addWidget(widget);
        panes_[pane] = widget;
    }
    void SetLabel(const std::string& name, const std::string& text) override {
        auto it = labels_.find(name);
        if (it != labels_.end())
            it->second->setText(ToQ(text));
    }
    // Adds the pane to its area's stack. The first widget added to a stack is the one shown until
    // ShowPane or ShowForm picks another.
    void AddPane(Area area, Pane* pane, const std::string& name) override {
        auto* widget = new PaneWidget(pane, this);
        widget->setObjectName(ToQ(name));
        stacks_[static_cast<int>(area)]->addWidget(widget);
        panes_[pane] = widget;
    }
    // Brings the pane to the front of whichever area holds it. An unknown pane, or a bar pane that
    // is in no stack, changes nothing.
    void ShowPane(Pane* pane) override {
        auto it = panes_.find(pane);
        if (it == panes_.end())
            return;
        for (QStackedWidget* s : stacks_)
            if (s->indexOf(it->second) >= 0)
                s->setCurrentWidget(it->second);
    }
    // The stack owns the panel, so the returned reference stays valid as long as the window.
    Form& AddForm(Area area, const std::string& name) override {
        auto* panel = new QtPanel;
        panel->setObjectName(ToQ(name));
        stacks_[static_cast<int>(area)]->addWidget(panel);
        return *panel;
    }
    // A form not made by AddForm fails the cast, and nothing changes.
    void ShowForm(Form& form) override {
        auto* panel = dynamic_cast<QtPanel*>(&form);
        for (QStackedWidget* s : stacks_)
            if (panel && s->indexOf(panel) >= 0)
                s->setCurrentWidget(panel);
    }
    void SetCommandVisible(uint32_t id, bool visible) override {
        for (QPushButton* b : buttons_[id])
            b->setVisible(visible);
        for (QAction* a : actions_[id])
            a->setVisible(visible);
    }
    void Resize(int width, int height) override {
        // At that size: no longer maximised.
        setWindowState(windowState() & ~Qt::WindowMaximized);
        resize(width, height);
    }
    // While maximised, the normal geometry is the size to return to, so a saved placement restores
    // both. If Qt has no valid normal geometry yet, the current geometry is used.
    Placement GetPlacement() const override {
        const bool maximized = isMaximized();
        QRect r = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
        return {r.x(), r.y(), r.width(), r.height(), maximized};
    }
    // The geometry is set before the state, so a window that comes back maximised still keeps p as
    // its normal size.
    void SetPlacement(const Placement& p) override {
        setGeometry(p.x, p.y, p.w, p.h);
        setWindowState(p.maximized ? windowState() | Qt::WindowMaximized
                                   : windowState() & ~Qt::WindowMaximized);
    }
    void Show() override {
        show();
        raise();
        activateWindow();
    }
    void Close() override { close(); }
    bool SaveScreenshot(const std::string& path) override {
        return grab().toImage().save(ToQ(path), "PNG");
    }

    // False when no key handler is set.
    bool Key(int key, uint32_t modifiers) { return onKey && onKey(key, modifiers); }
    void Command(uint32_t id) {
        if (onCommand)
            onCommand(id);
    }

protected:
    // If onClose returns false, the window stays open and no dialog is touched.
    void closeEvent(QCloseEvent* e) override {
        if (onClose && !onClose()) {
            e->ignore();
            return;
        }
        e->accept();
        // The tool windows go with the main window: one left open would keep
        // the run going with nothing to go back to.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // close lets the dialog's onClose run; whatever it answers, the hide below takes the
            // dialog off the screen.
            dialog->close();
            dialog->hide(); // one that would stay
        }
    }
    // Accepted only when a drop handler is set and the drag carries at least one local file.
    // Otherwise the cursor shows that no drop is possible.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (onDropFiles && !LocalFiles(e->mimeData()).empty())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (onDropFiles && !LocalFiles(e->mimeData()).empty())
            e->acceptProposedAction();
    }
    // URLs that are not local files are left out, so the handler gets only local paths, in the
    // order given.
    void dropEvent(QDropEvent* e) override {
        std::vector<std::string> files = LocalFiles(e->mimeData());
        if (!onDropFiles || files.empty())
            return;
        e->acceptProposedAction();
        onDropFiles(files);
    }
    static std::vector<std::string> LocalFiles(const QMimeData* data) {
        std::vector<std::string> files;
        if (!data || !data->hasUrls())
            return files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.push_back(url.toLocalFile().toStdString());
        return files;
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys no pane took end here: they are never handed back to a pane.
        int key = KeyCode(e->key());
        // Unknown keys (code 0) and keys the handler declines are passed to QMainWindow's default
        // handling.
        if (key && Key(key, Modifiers(e->modifiers())))
            e->accept();
        else
            QMainWindow::keyPressEvent(e);
    }

private:
    // One area: a bar row and a stack, with the bar above the stack or, with barBelow, below it.
    // Both are recorded under their Bar and Area numbers for BarLayout and the stacks_ lookups.
    QWidget* MakeArea(Area area, Bar bar, bool barBelow) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* row = new QHBoxLayout;
        auto* stack = new QStackedWidget;
        if (!barBelow)
            column->addLayout(row);
        column->addWidget(stack, 1);
        if (barBelow)
            column->addLayout(row);
        bars_[static_cast<int>(bar)] = row;
        stacks_[static_cast<int>(area)] = stack;
        return box;
    }
    // The top bar lies outside every area, so it has a field of its own.
    QHBoxLayout* BarLayout(Bar bar) {
        return bar == Bar::top ? topBar_ : bars_[static_cast<int>(bar)];
    }

    QHBoxLayout* topBar_ = nullptr;
    // Indexed by the Bar and Area numbers given to MakeArea.
    QHBoxLayout* bars_[4] = {};
    QStackedWidget* stacks_[3] = {};
    std::map<uint32_t, std::vector<QPushButton*>> buttons_;
    std::map<uint32_t, std::vector<QAction*>> actions_;
    std::map<std::string, QMenu*> menus_;
    std::map<std::string, QLabel*> labels_;
    // Maps each pane to its widget, for ShowPane. Bar panes are here too, although they sit in no
    // stack.
    std::map<Pane*, PaneWidget*> panes_;
};

void PaneWidget::keyPressEvent(QKeyEvent* e) {
    int key = KeyCode(e->key());
    uint32_t modifiers = Modifiers(e->modifiers());
    // The pane gets the key first; if it takes the key, handling stops here.
    if (key && pane_->KeyDown(key, modifiers)) {
        e->accept();
        return;
    }
    // Straight to the frame's handler: the key is not sent again, so it
    // cannot come back here. A pane of a form in the main window (the
    // capture panel's meter) was made without its frame: it hands its keys
    // to the window it is in, so that Esc stops a recording wherever the
    // focus is. A pane of a dialog keeps its keys from the dialog.
    QtFrame* frame = frame_ ? frame_ : dynamic_cast<QtFrame*>(window());
    if (key && frame)
        frame->Key(key, modifiers);
    e->accept();
}

// Asks through Qt's standard dialogs, each of which runs a modal loop of its own. After End, most
// questions give an answer without showing anything, and an answer given while End closes a dialog
// is disregarded.
class QtUserInterface : public orvik::UserInterface {
public:
    // The defaults (1024 x 768 x 24) stay when there is no primary screen. A depth above 24, such
    // as 32, is reported as 24.
    Display GetDisplay() const override {
        Display d;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            d.width = screen->size().width();
            d.height = screen->size().height();
            d.bitsPerPixel = screen->depth() >= 24 ? 24 : screen->depth();
        }
        return d;
    }
    Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                      Icon icon) override {
        // After End, the default answer is returned without a box: Cancel for okCancel, No for
        // yesNo.
        if (ending)
            return DefaultAnswer(buttons);
        QMessageBox box;
        box.setWindowTitle(ToQ(caption));
        box.setText(ToQ(text));
        box.setIcon(icon == information ? QMessageBox::Information
                    : icon == warning   ? QMessageBox::Warning
                    : icon == question  ? QMessageBox::Question
                    : icon == error     ? QMessageBox::Critical
                                        : QMessageBox::NoIcon);
        QMessageBox::StandardButtons set;
        switch (buttons) {
        case ok:
            set = QMessageBox::Ok;
            break;
        case okCancel:
            set = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case yesNo:
            set = QMessageBox::Yes | QMessageBox::No;
            break;
        case yesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        }
        box.setStandardButtons(set);
        const int chosen = box.exec();
        // End may have closed the box while it was open; if so, its answer gives way to the
        // default.
        if (ending)
            return DefaultAnswer(buttons);
        switch (chosen) {
        case QMessageBox::Yes:
            return answerYes;
        case QMessageBox::No:
            return answerNo;
        case QMessageBox::Cancel:
            return answerCancel;
        // Ok, and any result not listed above, counts as OK.
        default:
            return answerOk;
        }
    }
    bool ConfirmWarning(const std::string& text, const std::string& caption,
                        bool* dontWarnAgain) override {
        // The box is unticked first, so every early return leaves it unticked.
        if (dontWarnAgain)
            *dontWarnAgain = false;
        // While ending, the answer is false, not to go on, which differs from the headless
        // interface's true.
        if (ending)
            return false;
        QMessageBox box;
        box.setWindowTitle(ToQ(caption));
        box.setText(ToQ(text));
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The message box takes ownership of the check box, which is read after exec while the box
        // still exists.
        auto* check = new QCheckBox(QStringLiteral("Do not show this again"));
        box.setCheckBox(check);
        bool go = box.exec() == QMessageBox::Ok;
        if (ending)
            return false;
        if (dontWarnAgain)
            *dontWarnAgain = check->isChecked();
        return go;
    }
    std::string ChooseOpenFile(const std::string& startPath, const std::string& filter,
                               const std::string&) override {
        if (ending)
            return std::string();
        // Qt's chooser with no parent and no caption; the empty string it returns on cancel is
        // passed through.
        return QFileDialog::getOpenFileName(nullptr, QString(), ToQ(startPath), ToQ(filter))
            .toStdString();
    }
    // Qt keeps a stack of override cursors, so each true needs its own matching false.
    void SetWaitCursor(bool on) override {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    // Only stored here; the window's status bar is set through Frame::SetStatus.
    void SetStatusText(const std::string& text) override { status_ = text; }
    std::string ChooseSaveFile(const std::string& startPath, const std::string& filter,
                               const std::string&) override {
        if (ending)
            return std::string();
        // DontConfirmOverwrite stops Qt from asking about an existing file, so the question is
        // asked only once, by the caller.
        return QFileDialog::getSaveFileName(nullptr, QString(), ToQ(startPath), ToQ(filter),
                                            nullptr, QFileDialog::DontConfirmOverwrite)
            .toStdString();
    }
    std::string ChooseFolder(const std::string& startFolder) override {
        return QFileDialog::getExistingDirectory(nullptr, QString(), ToQ(startFolder))
            .toStdString();
    }

private:
    std::string status_;
};

// Our clipboard and the system's, kept in step: what this process copies is
// offered to other programs under "application/x-orvik-NAME" for each named
// format (and as text), and what another program (another running Orvik)
// copies is taken in as not from this process.
class ClipboardBridge {
public:
    // MIME prefix of the named formats; the rest of the MIME type is the format's registered name.
    static constexpr const char* kPrefix = "application/x-orvik-";

    ClipboardBridge() {
        // The handler may run on another thread, so it only queues Export onto the thread that
        // owns context_.
        Clipboard::Get().SetChangeHandler([this] {
            // Any thread: the system's clipboard is set on the loop's.
            QMetaObject::invokeMethod(
                &context_, [this] { Export(); }, Qt::QueuedConnection);
        });
        // Using context_ as the receiver ties the connection to the bridge, so it goes away when
        // the bridge is destroyed.
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &context_,
                         [this] { Import(); });
    }
    ~ClipboardBridge() { Clipboard::Get().SetChangeHandler(nullptr); }

private:
    // Builds one MIME object from the current clipboard: plain text first, then each registered
    // format under the prefix. Formats are walked from kFirstRegisteredFormat until FormatName
    // returns an empty name.
    void Export() {
        if (importing_)
            return;
        auto* mime = new QMimeData;
        bool any = false;
        for (uint32_t format : {Clipboard::kTextFormat}) {
            std::vector<uint8_t> bytes;
            if (Clipboard::Get().GetData(format, bytes)) {
                std::string text(bytes.begin(), bytes.end());
                // The text bytes are read as Latin-1, one byte to each character.
                mime->setText(QString::fromLatin1(text.c_str()));
                any = true;
            }
        }
        for (uint32_t format = Clipboard::kFirstRegisteredFormat;; ++format) {
            std::string name = Clipboard::FormatName(format);
            if (name.empty())
                break;
            std::vector<uint8_t> bytes;
            bool ours = true;
            if (!Clipboard::Get().GetData(format, bytes, &ours))
                continue;
            mime->setData(QString::fromStdString(kPrefix + name),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size())));
            any = true;
        }
        // When there is nothing to offer, the system clipboard is left as it was.
        if (!any) {
            delete mime;
            return;
        }
        // setMimeData can emit dataChanged at once; exporting_ keeps Import from reading back what
        // was just set. Qt takes ownership of mime here.
        exporting_ = true;
        QGuiApplication::clipboard()->setMimeData(mime);
        exporting_ = false;
    }
    // Takes in only the formats under the prefix, so plain text copied by other programs is not
    // taken in. Nothing happens while this process owns the system clipboard, so its own export
    // never returns as foreign data.
    void Import() {
        QClipboard* system = QGuiApplication::clipboard();
        if (exporting_ || system->ownsClipboard())
            return;
        const QMimeData* mime = system->mimeData();
        if (!mime)
            return;
        Clipboard::DataSource source;
        bool any = false;
        for (const QString& format : mime->formats()) {
            if (!format.startsWith(QLatin1String(kPrefix)))
                continue;
            QByteArray data = mime->data(format);
            // The part after the prefix is the format's name, so application/x-orvik-NAME gives
            // NAME. An unknown name gets a new id.
            uint32_t id = Clipboard::RegisterFormat(format.mid(int(strlen(kPrefix))).toStdString());
            source.SetData(id, std::vector<uint8_t>(data.begin(), data.end()));
            any = true;
        }
        if (!any)
            return;
        importing_ = true;
        // The false places the data as not from this process. While it is placed, importing_ makes
        // any Export do nothing.
        Clipboard::Get().Place(std::move(source), false);
        importing_ = false;
    }

    // Calls queued for the bridge go with it.
    QObject context_;
    bool importing_ = false;
    bool exporting_ = false;
};

class QtToolkit : public Toolkit {
public:
    // app_ is built from argc_ and argv_, which are declared before it and so exist first.
    // QApplication keeps references to them, so they must live as long as it does.
    QtToolkit() : app_(argc_, argv_), posted_(std::make_shared<Posted>()) {
        // A toolkit made after an earlier one has ended starts out not ending.
        ending = false;
        QApplication::setApplicationName(QStringLiteral("Orvik"));
        QApplication::setQuitOnLastWindowClosed(true);
        clipboard_ = std::make_unique<ClipboardBridge>();
        // A non-blocking pipe carries the wake-ups for Post. If it cannot be made, Post falls back
        // to Qt's queued calls.
        if (pipe2(posted_->fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            postedNotifier_ =
                std::make_unique<QSocketNotifier>(posted_->fds[0], QSocketNotifier::Read);
            QObject::connect(postedNotifier_.get(), &QSocketNotifier::activated,
                             [this] { RunPosted(); });
        }
    }
    // Taken down before the QApplication member goes, in this order: the tip lookup, the notifier,
    // the timers (stopped first), the clipboard bridge, the timer objects and the splash.
    ~QtToolkit() override {
        ToolTipLookup() = nullptr;
        postedNotifier_.reset();
        for (auto& [id, timer] : timers_)
            timer->stop();
        clipboard_.reset();
        timers_.clear();
        retired_.clear();
        splash_.reset();
    }
    std::unique_ptr<Frame> CreateFrame() override { return std::make_unique<QtFrame>(); }
    std::unique_ptr<Dialog> CreateDialog(const std::string& title,
                                         const std::string& name) override {
        return std::make_unique<QtDialog>(title, name);
    }
    // If End was called before Run, its status is returned without entering the loop.
    int Run() override {
        if (ending)
            return endStatus_;
        // running_ tells End whether there is a main loop to leave.
        running_ = true;
        const int status = QApplication::exec();
        running_ = false;
        return status;
    }
    void Quit() override { QApplication::quit(); }
    void End(int status) override {
        ending = true;
        endStatus_ = status;
        // A menu's and a dialog's exec are event loops of their own; closing
        // the window ends its loop, and the askers above disregard the answer.
        for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        // Rejecting every visible dialog also ends any RunModal in progress, which then returns
        // Rejected.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        // The main loop ends with the status (quit would close the windows,
        // and the main window's close asks to save).
        if (running_)
            QCoreApplication::exit(status);
    }
    // Another thread never calls into Qt: the call waits under a lock of
    // the standard library, and a byte down the pipe wakes this thread.
    void Post(std::function<void()> call) override {
        if (!postedNotifier_) {
            QMetaObject::invokeMethod(&app_, std::move(call), Qt::QueuedConnection);
            return;
        }
        {
            // The call is queued under the lock and then a byte is written. A call posted before
            // the loop runs waits until the loop reads the pipe.
            std::lock_guard<std::mutex> guard(posted_->lock);
            posted_->calls.push_back(std::move(call));
        }
        char wake = 1;
        // A full pipe has wake-ups waiting already.
        [[maybe_unused]] ssize_t n = write(posted_->fds[1], &wake, 1);
    }
    // Runs on the loop's thread when the pipe is readable. Every wake-up byte is drained before
    // the calls are taken, so a byte written after the drain belongs to a call not yet taken and
    // wakes another round. The calls run outside the lock, in posting order, and any of them may
    // Post again.
    void RunPosted() {
        char bytes[256];
        while (read(posted_->fds[0], bytes, sizeof bytes) > 0) {
        }
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> guard(posted_->lock);
            calls.swap(posted_->calls);
        }
        for (auto& call : calls)
            call();
    }
    // The timer repeats at this interval until stopped. Ids count up from 1, so 0 never names a
    // timer.
    int StartTimer(int milliseconds, std::function<void()> call) override {
        auto timer = std::make_unique<QTimer>();
        // The timer has no parent; the map owns it.
        QObject::connect(timer.get(), &QTimer::timeout, std::move(call));
        timer->start(milliseconds);
        int id = ++lastTimer_;
        timers_[id] = std::move(timer);
        return id;
    }
    void StopTimer(int timer) override {
        auto it = timers_.find(timer);
        if (it == timers_.end())
            return;
        it->second->stop();
        // A timer may stop itself from its own call: it is kept until the
        // toolkit goes.
        retired_.push_back(std::move(it->second));
        timers_.erase(it);
    }
    void ProcessEvents() override { QApplication::processEvents(); }
    orvik::UserInterface& Interface() override { return ui_; }
    // False once ending, without asking the desktop. Otherwise the result says whether the desktop
    // accepted the file.
    bool OpenWithSystem(const std::string& path) override {
        return !ending && QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
    }
    // Reapplied to every existing widget, so new tips appear and old tips set here are cleared.
    void SetToolTips(std::function<std::string(const std::string&)> lookup) override {
        ToolTipLookup() = std::move(lookup);
        for (QWidget* w : QApplication::allWidgets())
            ApplyToolTip(w);
    }
    // A plain 420 by 240 picture with the text centred. A second call replaces the first splash.
    void ShowSplash(const std::string& text) override {
        QPixmap picture(420, 240);
        picture.fill(QColor(32, 48, 88));
        QPainter p(&picture);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPointSize(28);
        p.setFont(font);
        p.drawText(picture.rect(), Qt::AlignCenter, ToQ(text));
        p.end();
        splash_ = std::make_unique<QSplashScreen>(picture);
        splash_->show();
        // Lets the splash paint before the caller goes on with work that keeps the loop busy.
        QApplication::processEvents();
    }
    // Destroying the splash also closes it.
    void CloseSplash() override { splash_.reset(); }
    bool SplashShown() const override { return splash_ != nullptr; }

private:
    int argc_ = 1;
    // Stored inside the object because argv_ points at it and QApplication may keep that pointer.
    char name_[6] = "orvik";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
    bool running_ = false;
    int endStatus_ = 0;
    QtUserInterface ui_;
    std::unique_ptr<ClipboardBridge> clipboard_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
    // Stopped timers, kept alive until the toolkit is destroyed.
    std::vector<std::unique_ptr<QTimer>> retired_;
    int lastTimer_ = 0;
    std::unique_ptr<QSplashScreen> splash_;
    // State shared by Post and RunPosted: the waiting calls and the pipe. The destructor closes
    // whichever ends were opened.
    struct Posted {
        std::mutex lock;
        std::deque<std::function<void()>> calls;
        int fds[2] = {-1, -1};
        ~Posted() {
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
        }
    };
    std::shared_ptr<Posted> posted_;
    std::unique_ptr<QSocketNotifier> postedNotifier_;
};

} // namespace

namespace {

// Whether a local socket at `path` takes a connection.
bool SocketAnswers(const std::string& path) {
    // Probes once: a fresh socket, one connect, then close. A path too long for sun_path counts as
    // not answering.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating null, so a path exactly its size is refused.
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

bool Toolkit::DisplayAvailable() {
    // A platform named outright ("offscreen", "xcb") is taken as it is.
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    // Qt ends the program when it cannot open the display it was given: a
    // local display that does not answer (a stale DISPLAY) counts as none.
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // A relative Wayland name lies in the runtime directory: wayland-0 with XDG_RUNTIME_DIR set to
    // /run/user/1000 probes /run/user/1000/wayland-0. A Wayland socket that does not answer falls
    // through to the X check.
    if (wayland && *wayland) {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        std::string path =
            wayland[0] == '/' ? wayland : std::string(runtime ? runtime : "") + "/" + wayland;
        if (SocketAnswers(path))
            return true;
    }
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        return false;
    std::string name = display;
    // Only a local X display is probed.
    if (name[0] != ':')
        return true; // a display on another host: Qt finds out
    // The display number lies between the colon and the first dot: ":0.0" gives "0" and ":12"
    // gives "12", probed as /tmp/.X11-unix/X0 or X12.
    std::string number = name.substr(1, name.find('.') == std::string::npos ? std::string::npos
                                                                            : name.find('.') - 1);
    return SocketAnswers("/tmp/.X11-unix/X" + number);
}

std::unique_ptr<Toolkit> Toolkit::CreateQt() {
    // Returns null without a display, and null when a QApplication already exists, since a process
    // has only one.
    if (!DisplayAvailable() || QApplication::instance())
        return nullptr;
    return std::make_unique<QtToolkit>();
}

} // namespace orvik::gui
