/*
 * Puts a form's controls on Qt widgets and turns Qt input and signals into the controls' event
 * callbacks. Each Control registers with its owning Form for its lifetime, and fire calls a
 * handler only while that form raises events. WidgetControl::create builds the subclass's widget
 * through make_widget and hooks a ControlFilter to it and its inner widgets, which turns mouse,
 * key and focus input into events. Geometry moves between the container's scale units and pixels.
 * The subclasses map properties onto their Qt widgets and connect signals to Click, Change and
 * Scroll; Timer and Menu have no widget of their own but follow the same create, release and
 * destroy order.
 */
#include "Controls.h"

#include "FormsInternal.h"
#include "GdiQt.h"
#include "Keys.h"
#include "Screen.h"
#include "VbError.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace forms {

// Index 3, for example, raises 340 with the text "Control array element '3' doesn't exist".
void missing_element(int32_t index) {
    vb::Raise(340, "Control array element '" + std::to_string(index) + "' doesn't exist");
}

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// Mouse, key and focus events of one control's widget (and the widgets
// inside it), handed to the control. An event passed on from an inner widget
// to the outer one is raised once.
class ControlFilter : public QObject {
public:
    ControlFilter(QObject* parent, WidgetControl* c) : QObject(parent), control(c) {}
    // Cleared by WidgetControl::release, which is why every step after a handler checks it again:
    // a handler may unload the control in the middle of a dispatch.
    WidgetControl* control;

protected:
    // Acts only on widgets while a control is attached. It skips an event equal to the last one
    // handled, because that is the same event passed up from an inner widget. It returns true only
    // when dispatch eats the event, which only key handling does.
    bool eventFilter(QObject* o, QEvent* e) override {
        bool eat = false;
        if (control && o->isWidgetType()) {
            const Seen seen = seen_of(e);
            if (seen == last_) return false;
            switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                detail::note_input_event(*static_cast<QInputEvent*>(e));
                break;
            default:
                break;
            }
            // last_ is recorded only after dispatch, so an event sent from inside a handler is
            // still compared with the one before it.
            detail::guarded([&] { eat = dispatch(static_cast<QWidget*>(o), e); });
            last_ = seen;
        }
        return eat;
    }

private:
    // What tells an event passed on to the outer widget (the same object,
    // unchanged but for its local position) from the next one. Qt builds
    // its input events on its stack, so two mouse moves in a row can have
    // the same address: the address and type alone took every move after
    // the first of a drag, until some other event came between, for one
    // passed on, and the drag ended short of where it was let go.
    struct Seen {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        QPointF global;
        bool operator==(const Seen&) const = default;
    };
    // A key event gets a timestamp but no global position, and a focus event gets neither, so
    // those are told apart only by address and type.
    static Seen seen_of(QEvent* e) {
        Seen s{e, e->type(), 0, {}};
        if (e->isInputEvent()) s.timestamp = static_cast<QInputEvent*>(e)->timestamp();
        if (e->isSinglePointEvent()) s.global = static_cast<QSinglePointEvent*>(e)->globalPosition();
        return s;
    }
    Seen last_;

    bool dispatch(QWidget* o, QEvent* e) {
        WidgetControl* c = control;
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            // A control that takes a double click as a press falls through to MouseDown; any other
            // control raises only its double-click event.
            if (!c->double_click_is_a_press()) {
                if (c->owner_->Raises_Events()) c->mouse_double_click();
                break;
            }
            // A button pressed again within the double-click time of its
            // last press would otherwise lose that press altogether.
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            QWidget* outer = c->raw_widget();
            // Positions inside an inner widget are mapped into the outer widget. An inner widget
            // at (10,5), clicked at (3,4), gives (13,9).
            const QPointF at = o == outer ? m->position() : QPointF(o->mapTo(outer, m->position().toPoint()));
            const int32_t shift = detail::shift_mask(static_cast<int>(m->modifiers()));
            // Converted with the control's own pixels_to_scale, so the children of a Frame report
            // twips.
            const float x = static_cast<float>(c->pixels_to_scale(at.x()));
            const float y = static_cast<float>(c->pixels_to_scale(at.y()));
            if (!c->owner_->Raises_Events()) break;
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
                if (c->MouseDown) c->MouseDown(detail::button_number(m->button()), shift, x, y);
            } else if (e->type() == QEvent::MouseMove) {
                if (c->MouseMove)
                    c->MouseMove(detail::button_number(static_cast<int>(m->buttons())), shift, x, y);
            } else {
                if (c->MouseUp) c->MouseUp(detail::button_number(m->button()), shift, x, y);
                // The handler may have unloaded the window.
                if (control && o->rect().contains(m->position().toPoint())) control->mouse_click();
            }
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(static_cast<QKeyEvent*>(e));
        case QEvent::FocusIn:
            c->fire(c->GotFocus);
            break;
        case QEvent::FocusOut:
            c->fire(c->LostFocus);
            break;
        default:
            break;
        }
        return false;
    }

    // The window first when it previews keys, then the control; a code set
    // to 0 on the way keeps the key from the widget.
    bool key(QKeyEvent* k) {
        WidgetControl* c = control;
        Form& f = *c->owner_;
        if (!f.Raises_Events()) return false;
        const bool down = k->type() == QEvent::KeyPress;
        // Releases from auto-repeat are skipped, so a held key gives a run of KeyDown events and a
        // single KeyUp.
        if (!down && k->isAutoRepeat()) return false;
        int32_t code = VirtualKeyFromQt(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0);
        const int32_t shift = detail::shift_mask(static_cast<int>(k->modifiers()));
        // A key with no virtual code goes to the widget untouched, and no event is raised for it.
        if (code == 0) return false;
        if (f.KeyPreview()) {
            if (down)
                f.Form_KeyDown(code, shift);
            else
                f.Form_KeyUp(code, shift);
            // If the form's handler unloaded the control, the key is eaten and the control's
            // handlers never run.
            if (code == 0 || !control) return true;
        }
        if (down && c->KeyDown) c->KeyDown(code, shift);
        if (!down && c->KeyUp) c->KeyUp(code, shift);
        if (code == 0 || !control) return true;
        // Only presses produce KeyPress; when a key has no character, the widget still gets the
        // key.
        int32_t ascii = down ? detail::key_ascii(*k) : 0;
        if (ascii == 0) return false;
        if (f.KeyPreview()) {
            f.Form_KeyPress(ascii);
            if (ascii == 0 || !control) return true;
        }
        if (c->KeyPress) c->KeyPress(ascii);
        // The key reaches the widget unless a handler zeroed the character or unloaded the
        // control.
        return ascii == 0 || !control;
    }
};

// ---- Control ----

Control::Control(Form* owner, std::string name, int32_t index)
    : owner_(owner), name_(std::move(name)), index_(index) {
    // The control stays in its form's list from construction to destruction, so the form must
    // outlive it.
    owner_->add_control(this);
}

Control::~Control() {
    owner_->remove_control(this);
}

void Control::ensure_loaded() const {
    owner_->ensure_loaded();
}

void Control::fire(const std::function<void()>& event) const {
    // An empty handler, or a form that is not raising events, means nothing is called.
    if (event && owner_->Raises_Events()) detail::guarded(event);
}

// ---- WidgetControl ----

void WidgetControl::create(QWidget* client) {
    // The subclass's widget is created as a child of the form's client widget.
    w_ = make_widget(client);
    // An element of a control array is found by its name and index.
    w_->setObjectName(Index() >= 0 ? qs(Name() + "(" + std::to_string(Index()) + ")") : qs(Name()));
    // Parented to the widget, so the filter is deleted along with it.
    filter_ = new ControlFilter(w_, this);
    w_->installEventFilter(filter_);
    detail::mark_control_widget(w_);
    // Inner widgets are found only here, so a widget added later gets no filter and no mouse
    // tracking.
    for (QWidget* inner : w_->findChildren<QWidget*>()) {
        inner->installEventFilter(filter_);
        // Mouse tracking makes MouseMove fire even when no button is held.
        inner->setMouseTracking(true);
    }
    w_->setMouseTracking(true);
    // A press on a control is that control's alone, never its frame's too.
    w_->setAttribute(Qt::WA_NoMousePropagation);
    // Loading again starts with no container, a fore colour of 0 and the back colour taken from
    // the palette.
    container_ = nullptr;
    fore_ = 0;
    back_set_ = false;
    w_->show();
}

// Blocks the widget's signals and detaches the filter, so no signal or event can reach a control
// that is going. It then forgets the widget without deleting it; destroy does that, or the
// widget's parent does.
void WidgetControl::release() {
    if (w_) {
        w_->blockSignals(true);
        filter_->control = nullptr;
    }
    w_ = nullptr;
    filter_ = nullptr;
    container_ = nullptr;
}

void WidgetControl::destroy() {
    QWidget* w = w_;
    release();
    if (!w) return;
    w->hide();
    // The control may go from inside an event of its own widget.
    w->deleteLater();
}

// Each property read through this loads the form first.
QWidget* WidgetControl::widget() const {
    ensure_loaded();
    return w_;
}

// Inside a container set by Container, the container's units apply; otherwise the form's scale
// does.
double WidgetControl::container_to_pixels(double v) const {
    return container_ ? container_->scale_to_pixels(v) : owner_->ScaleToPixels(v);
}
double WidgetControl::pixels_to_container(double px) const {
    return container_ ? container_->pixels_to_scale(px) : owner_->PixelsToScale(px);
}
// Children measure in their container's units; Frame overrides this, so its children use twips.
double WidgetControl::pixels_to_scale(double px) const {
    return pixels_to_container(px);
}
double WidgetControl::scale_to_pixels(double v) const {
    return container_to_pixels(v);
}

bool WidgetControl::Enabled() const {
    // Reads the widget's own disabled flag rather than isEnabled, so a control inside a disabled
    // container still reports the value it was given.
    return !widget()->testAttribute(Qt::WA_ForceDisabled);
}
void WidgetControl::Enabled(bool e) {
    widget()->setEnabled(e);
}
bool WidgetControl::Visible() const {
    // True unless the widget itself was hidden, even while a parent is hidden.
    return !widget()->isHidden();
}
void WidgetControl::Visible(bool v) {
    widget()->setVisible(v);
}
double WidgetControl::Left() const {
    return pixels_to_container(widget()->x());
}
double WidgetControl::Top() const {
    return pixels_to_container(widget()->y());
}
double WidgetControl::Width() const {
    return pixels_to_container(widget()->width());
}
double WidgetControl::Height() const {
    return pixels_to_container(widget()->height());
}
// Each single setter reads the other three back in scale units and moves the widget through Move.
void WidgetControl::Left(double v) {
    Move(v, Top(), Width(), Height());
}
void WidgetControl::Top(double v) {
    Move(Left(), v, Width(), Height());
}
void WidgetControl::Width(double v) {
    Move(Left(), Top(), v, Height());
}
void WidgetControl::Height(double v) {
    Move(Left(), Top(), Width(), v);
}

// A negative width or height keeps the current pixel size. Other sizes are rounded to the nearest
// pixel and clamped at 0, so 12.5 pixels becomes 13 and -0.4 becomes 0.
void WidgetControl::Move(double left, double top, double width, double height) {
    QWidget* w = widget();
    const auto px = [this](double v) { return static_cast<int>(std::lround(container_to_pixels(v))); };
    w->setGeometry(px(left), px(top), width < 0 ? w->width() : std::max(0, px(width)),
                   height < 0 ? w->height() : std::max(0, px(height)));
    moved();
}

namespace {

// A colour value as the window system paints it: a system colour
// (0x800000nn, nn the system's colour index) takes the application palette's
// colour of that role; any other value is 0x00BBGGRR.
QColor paint_colour(uint32_t c) {
    // 0x000000FF, for example, is pure red, and 0x8000000F takes the palette's button colour.
    if ((c & 0x80000000u) == 0) return gdi::ToQColor(c & 0xFFFFFF);
    const QPalette pal = QApplication::palette();
    switch (c & 0xFF) {
    case 0x05: // window
        return pal.color(QPalette::Base);
    case 0x08: // window text
        return pal.color(QPalette::Text);
    case 0x0F: // button face
        return pal.color(QPalette::Button);
    case 0x12: // button text
        return pal.color(QPalette::ButtonText);
    default:
        return pal.color(QPalette::Window);
    }
}

// A system colour keeps its value: read back, the property gives what was set.
uint32_t stored_colour(uint32_t c) {
    // 0x12345678 is stored as 0x345678, while 0x80000012 is kept as it is.
    return (c & 0x80000000u) ? c : c & 0xFFFFFF;
}

} // namespace

uint32_t WidgetControl::ForeColor() const {
    ensure_loaded();
    // The stored value, not the widget's colour: 0 from create until ForeColor is set.
    return fore_;
}

void WidgetControl::ForeColor(uint32_t c) {
    QWidget* w = widget();
    fore_ = stored_colour(c);
    QPalette p = w->palette();
    // All three text roles are set, so labels, edits and buttons all take the colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, paint_colour(c));
    w->setPalette(p);
}

uint32_t WidgetControl::BackColor() const {
    QWidget* w = widget();
    // Until BackColor is set, the palette's Window colour is read back converted to 0x00BBGGRR.
    if (back_set_) return back_;
    return gdi::FromQColor(w->palette().color(QPalette::Window));
}

void WidgetControl::BackColor(uint32_t c) {
    QWidget* w = widget();
    back_ = stored_colour(c);
    back_set_ = true;
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, paint_colour(c));
    w->setPalette(p);
    // Without auto-fill, the Window colour set in the palette would not be painted behind the
    // widget.
    w->setAutoFillBackground(true);
}

std::string WidgetControl::ToolTipText() const {
    return widget()->toolTip().toStdString();
}
void WidgetControl::ToolTipText(const std::string& t) {
    widget()->setToolTip(qs(t));
}
std::string WidgetControl::FontName() const {
    return widget()->font().family().toStdString();
}
void WidgetControl::FontName(const std::string& name) {
    QFont f = widget()->font();
    f.setFamily(qs(gdi::MapFontFamily(name)));
    // widget() on the line above has loaded the form, so w_ is set here.
    w_->setFont(f);
}
double WidgetControl::FontSize() const {
    return widget()->font().pointSizeF();
}
void WidgetControl::FontSize(double points) {
    QFont f = widget()->font();
    // A size of zero or below becomes 8.25 points.
    f.setPointSizeF(points > 0 ? points : 8.25);
    w_->setFont(f);
}
bool WidgetControl::FontBold() const {
    return widget()->font().bold();
}
void WidgetControl::FontBold(bool b) {
    QFont f = widget()->font();
    f.setBold(b);
    w_->setFont(f);
}
bool WidgetControl::FontItalic() const {
    return widget()->font().italic();
}
void WidgetControl::FontItalic(bool b) {
    QFont f = widget()->font();
    f.setItalic(b);
    w_->setFont(f);
}
bool WidgetControl::FontUnderline() const {
    return widget()->font().underline();
}
void WidgetControl::FontUnderline(bool b) {
    QFont f = widget()->font();
    f.setUnderline(b);
    w_->setFont(f);
}
void WidgetControl::SetFocus() {
    widget()->setFocus();
}
void WidgetControl::Refresh() {
    widget()->repaint();
}
hwnd_t WidgetControl::hWnd() const {
    // The widget's own address serves as the handle.
    return reinterpret_cast<hwnd_t>(widget());
}

void WidgetControl::Container(WidgetControl& container) {
    QWidget* w = widget();
    QWidget* inside = container.widget();
    // The geometry is read in the old container's units before reparenting, then applied in the
    // new container's units, so the position keeps its number in scale units. The widget is shown
    // again because setParent hides it.
    const double l = Left(), t = Top(), wd = Width(), h = Height();
    w->setParent(inside);
    container_ = &container;
    Move(l, t, wd, h);
    w->show();
}

// ---- Label ----

QWidget* Label::make_widget(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}
std::string Label::Caption() const {
    return static_cast<QLabel*>(widget())->text().toStdString();
}
void Label::Caption(const std::string& t) {
    static_cast<QLabel*>(widget())->setText(qs(t));
}
void Label::Alignment(int32_t a) {
    // 1 aligns right and 2 centres; anything else aligns left, and the text always sits at the
    // top.
    const Qt::Alignment h = a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    static_cast<QLabel*>(widget())->setAlignment(h | Qt::AlignTop);
}
void Label::WordWrap(bool on) {
    static_cast<QLabel*>(widget())->setWordWrap(on);
}

// ---- CommandButton ----

QWidget* CommandButton::make_widget(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    // This also fires when Value(true) clicks the button from code.
    QObject::connect(b, &QPushButton::clicked, b, [this] { fire(Click); });
    return b;
}
std::string CommandButton::Caption() const {
    return static_cast<QPushButton*>(widget())->text().toStdString();
}
void CommandButton::Caption(const std::string& t) {
    static_cast<QPushButton*>(widget())->setText(qs(t));
}
void CommandButton::Value(bool pressed) {
    auto* b = static_cast<QPushButton*>(widget());
    // Value(false) does nothing.
    if (pressed) b->click();
}
void CommandButton::Picture(const forms::Picture& picture) {
    auto* b = static_cast<QPushButton*>(widget());
    if (picture.IsNull()) {
        b->setIcon(QIcon());
        return;
    }
    b->setIcon(QIcon(QPixmap::fromImage(picture.image())));
    // The icon takes the picture's own size, so it is not scaled.
    b->setIconSize(picture.image().size());
}

// ---- CheckBox ----

QWidget* CheckBox::make_widget(QWidget* parent) {
    auto* b = new QCheckBox(parent);
    // Every change of value raises Click, from the operator or from code, as in the original.
    QObject::connect(b, &QCheckBox::stateChanged, b, [this] { fire(Click); });
    return b;
}
std::string CheckBox::Caption() const {
    return static_cast<QCheckBox*>(widget())->text().toStdString();
}
void CheckBox::Caption(const std::string& t) {
    static_cast<QCheckBox*>(widget())->setText(qs(t));
}
int32_t CheckBox::Value() const {
    switch (static_cast<QCheckBox*>(widget())->checkState()) {
    case Qt::Checked:
        return vbChecked;
    case Qt::PartiallyChecked:
        return vbGrayed;
    default:
        return vbUnchecked;
    }
}
void CheckBox::Value(int32_t v) {
    // Values outside vbUnchecked..vbGrayed raise errInvalidPropertyValue before the widget
    // changes.
    if (v < vbUnchecked || v > vbGrayed) vb::Raise(vb::errInvalidPropertyValue);
    static_cast<QCheckBox*>(widget())->setCheckState(v == vbChecked  ? Qt::Checked
                                                     : v == vbGrayed ? Qt::PartiallyChecked
                                                                     : Qt::Unchecked);
}

// ---- OptionButton ----

QWidget* OptionButton::make_widget(QWidget* parent) {
    auto* b = new QRadioButton(parent);
    QObject::connect(b, &QRadioButton::toggled, b, [this](bool on) {
        // toggled fires for the button that goes off as well as the one that comes on; only the
        // one coming on raises Click.
        if (on) fire(Click);
    });
    return b;
}
std::string OptionButton::Caption() const {
    return static_cast<QRadioButton*>(widget())->text().toStdString();
}
void OptionButton::Caption(const std::string& t) {
    static_cast<QRadioButton*>(widget())->setText(qs(t));
}
bool OptionButton::Value() const {
    return static_cast<QRadioButton*>(widget())->isChecked();
}
void OptionButton::Value(bool v) {
    static_cast<QRadioButton*>(widget())->setChecked(v);
}

// ---- Frame ----

QWidget* Frame::make_widget(QWidget* parent) {
    return new QGroupBox(parent);
}
std::string Frame::Caption() const {
    return static_cast<QGroupBox*>(widget())->title().toStdString();
}
void Frame::Caption(const std::string& t) {
    static_cast<QGroupBox*>(widget())->setTitle(qs(t));
}
// A frame's children are measured in twips whatever the form's scale.
double Frame::pixels_to_scale(double px) const {
    return px * kTwipsPerPixel;
}
double Frame::scale_to_pixels(double v) const {
    return v / kTwipsPerPixel;
}

// ---- TextBox ----

TextBox::TextBox(Form* owner, std::string name, bool multi_line, int32_t index)
    : WidgetControl(owner, std::move(name), index), multi_line_(multi_line) {}

QWidget* TextBox::make_widget(QWidget* parent) {
    // The kind chosen at construction decides the widget's class, and every accessor below casts
    // by the same flag.
    if (multi_line_) {
        auto* t = new QPlainTextEdit(parent);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QObject::connect(t, &QPlainTextEdit::textChanged, t, [this] { fire(Change); });
        return t;
    }
    auto* t = new QLineEdit(parent);
    QObject::connect(t, &QLineEdit::textChanged, t, [this] { fire(Change); });
    return t;
}

std::string TextBox::Text() const {
    QWidget* w = widget();
    if (multi_line_) return static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString();
    return static_cast<QLineEdit*>(w)->text().toStdString();
}

void TextBox::Text(const std::string& t) {
    QWidget* w = widget();
    if (multi_line_)
        static_cast<QPlainTextEdit*>(w)->setPlainText(qs(t));
    else
        static_cast<QLineEdit*>(w)->setText(qs(t));
}

bool TextBox::Locked() const {
    QWidget* w = widget();
    return multi_line_ ? static_cast<QPlainTextEdit*>(w)->isReadOnly()
                       : static_cast<QLineEdit*>(w)->isReadOnly();
}

void TextBox::Locked(bool l) {
    QWidget* w = widget();
    if (multi_line_)
        static_cast<QPlainTextEdit*>(w)->setReadOnly(l);
    else
        static_cast<QLineEdit*>(w)->setReadOnly(l);
}

// ---- ProgressBar ----

QWidget* ProgressBar::make_widget(QWidget* parent) {
    auto* p = new QProgressBar(parent);
    p->setTextVisible(false);
    // Starts at 0..100 with a value of 0 and no text.
    p->setRange(0, 100);
    p->setValue(0);
    return p;
}
int32_t ProgressBar::Min() const {
    return static_cast<QProgressBar*>(widget())->minimum();
}
void ProgressBar::Min(int32_t v) {
    static_cast<QProgressBar*>(widget())->setMinimum(v);
}
int32_t ProgressBar::Max() const {
    return static_cast<QProgressBar*>(widget())->maximum();
}
void ProgressBar::Max(int32_t v) {
    static_cast<QProgressBar*>(widget())->setMaximum(v);
}
int32_t ProgressBar::Value() const {
    return static_cast<QProgressBar*>(widget())->value();
}
void ProgressBar::Value(int32_t v) {
    auto* p = static_cast<QProgressBar*>(widget());
    // An out-of-range value raises the error and leaves the bar unchanged.
    if (v < p->minimum() || v > p->maximum()) vb::Raise(vb::errInvalidPropertyValue);
    p->setValue(v);
}

// ---- Slider ----

Slider::Slider(Form* owner, std::string name, bool vertical, int32_t index)
    : WidgetControl(owner, std::move(name), index), vertical_(vertical) {}

QWidget* Slider::make_widget(QWidget* parent) {
    auto* s = new QSlider(vertical_ ? Qt::Vertical : Qt::Horizontal, parent);
    // Starts at 0..10, with a step of 1, a page of 5 and ticks below.
    s->setRange(0, 10);
    s->setSingleStep(1);
    s->setPageStep(5);
    s->setTickPosition(QSlider::TicksBelow);
    from_code_ = false;
    // A value set from code raises only Change. While the thumb is dragged, each value raises only
    // Scroll, and letting go raises Change if the value differs from the one at the press. A key
    // or page click raises Scroll and Change together.
    QObject::connect(s, &QSlider::valueChanged, s, [this, s] {
        if (!from_code_) fire(Scroll);
        // While the thumb is held the value only scrolls; letting go changes it.
        if (from_code_ || !s->isSliderDown()) fire(Change);
    });
    QObject::connect(s, &QSlider::sliderPressed, s, [this, s] { pressed_at_ = s->value(); });
    QObject::connect(s, &QSlider::sliderReleased, s, [this, s] {
        if (s->value() != pressed_at_) fire(Change);
    });
    return s;
}
int32_t Slider::Min() const {
    return static_cast<QSlider*>(widget())->minimum();
}
void Slider::Min(int32_t v) {
    // Narrowing the range may clamp the value; the flag makes that raise Change without Scroll.
    from_code_ = true;
    static_cast<QSlider*>(widget())->setMinimum(v);
    from_code_ = false;
}
int32_t Slider::Max() const {
    return static_cast<QSlider*>(widget())->maximum();
}
void Slider::Max(int32_t v) {
    from_code_ = true;
    static_cast<QSlider*>(widget())->setMaximum(v);
    from_code_ = false;
}
int32_t Slider::Value() const {
    return static_cast<QSlider*>(widget())->value();
}
void Slider::Value(int32_t v) {
    auto* s = static_cast<QSlider*>(widget());
    // An out-of-range value raises before from_code_ is set, so the flag is never left true.
    if (v < s->minimum() || v > s->maximum()) vb::Raise(vb::errInvalidPropertyValue);
    from_code_ = true;
    s->setValue(v);
    from_code_ = false;
}
int32_t Slider::SmallChange() const {
    return static_cast<QSlider*>(widget())->singleStep();
}
void Slider::SmallChange(int32_t v) {
    static_cast<QSlider*>(widget())->setSingleStep(v);
}
int32_t Slider::LargeChange() const {
    return static_cast<QSlider*>(widget())->pageStep();
}
void Slider::LargeChange(int32_t v) {
    static_cast<QSlider*>(widget())->setPageStep(v);
}

// ---- Timer ----

void Timer::create(QWidget* client) {
    auto* t = new QTimer(client);
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, t, [this] { fire(OnTimer); });
    timer_ = t;
    enabled_ = true;
    // Enabled but with an interval of 0, the timer stays stopped until Interval is set.
    interval_ = 0;
    apply();
}

void Timer::release() {
    if (auto* t = qobject_cast<QTimer*>(timer_)) {
        t->stop();
        t->blockSignals(true);
    }
    timer_ = nullptr;
}

void Timer::destroy() {
    QObject* t = timer_;
    release();
    if (t) t->deleteLater();
}

// Runs only when enabled with an interval above 0. start restarts the count, so setting Interval
// or Enabled again begins a full interval.
void Timer::apply() {
    auto* t = qobject_cast<QTimer*>(timer_);
    if (!t) return;
    if (enabled_ && interval_ > 0)
        t->start(interval_);
    else
        t->stop();
}

bool Timer::Enabled() const {
    ensure_loaded();
    return enabled_;
}
void Timer::Enabled(bool e) {
    ensure_loaded();
    enabled_ = e;
    apply();
}
int32_t Timer::Interval() const {
    ensure_loaded();
    return interval_;
}
void Timer::Interval(int32_t ms) {
    ensure_loaded();
    // Only 0..65535 ms is accepted; 0 stops the timer.
    if (ms < 0 || ms > 65535) vb::Raise(vb::errInvalidPropertyValue);
    interval_ = ms;
    apply();
}

// ---- Menu ----

Menu::Menu(Form* owner, std::string name, Menu* parent, std::string caption, int32_t index)
    : Control(owner, std::move(name), index), parent_(parent), caption_(std::move(caption)) {
    // A parent learns here that it has children, so it must be constructed before them. It must
    // also be created first, since a child's host is its parent's QMenu.
    if (parent_) parent_->has_children_ = true;
}

void Menu::create(QWidget*) {
    checked_ = false;
    enabled_ = visible_ = true;
    shortcut_.clear();
    QAction* a = nullptr;
    QMenu* m = nullptr;
    // The host is the parent's QMenu, or the form's menu bar at the top level. Without one,
    // nothing is built, action_ stays null and the setters only store values.
    QWidget* host = parent_ ? static_cast<QWidget*>(qobject_cast<QMenu*>(parent_->menu_))
                            : static_cast<QWidget*>(detail::menu_bar_of(*owner_));
    if (!host) return;
    if (has_children_) {
        m = new QMenu(qs(caption_), host);
        if (auto* bar = qobject_cast<QMenuBar*>(host))
            bar->addMenu(m);
        else
            static_cast<QMenu*>(host)->addMenu(m);
        // A submenu's action is its QMenu's own, so Caption, Enabled and Visible act on the
        // submenu's entry.
        a = m->menuAction();
        // Opening a menu is its click.
        QObject::connect(m, &QMenu::aboutToShow, m, [this] { fire(Click); });
    } else {
        a = new QAction(qs(caption_), host);
        host->addAction(a);
        a->setSeparator(caption_ == "-");
        QObject::connect(a, &QAction::triggered, a, [this] {
            // The original never toggles a check mark by itself; the command does.
            if (auto* act = qobject_cast<QAction*>(action_)) act->setChecked(checked_);
            fire(Click);
        });
    }
    menu_ = m;
    action_ = a;
}

void Menu::release() {
    if (action_) action_->blockSignals(true);
    if (menu_) menu_->blockSignals(true);
    menu_ = nullptr;
    action_ = nullptr;
}

void Menu::destroy() {
    // Deleting the QMenu takes its menu action with it; a plain item deletes its own action.
    QObject* a = menu_ ? menu_ : action_;
    release();
    if (a) a->deleteLater();
}

std::string Menu::Caption() const {
    ensure_loaded();
    return caption_;
}

void Menu::Caption(const std::string& text) {
    ensure_loaded();
    caption_ = text;
    if (auto* a = qobject_cast<QAction*>(action_)) {
        a->setText(qs(text));
        // A submenu never becomes a separator, whatever its caption.
        a->setSeparator(!has_children_ && text == "-");
    }
}

bool Menu::Checked() const {
    ensure_loaded();
    return checked_;
}

void Menu::Checked(bool c) {
    ensure_loaded();
    checked_ = c;
    if (auto* a = qobject_cast<QAction*>(action_)) {
        // Once checkable, an item stays checkable, so unchecking it keeps the place of its check
        // mark.
        a->setCheckable(c || a->isCheckable());
        a->setChecked(c);
    }
}

bool Menu::Enabled() const {
    ensure_loaded();
    return enabled_;
}

void Menu::Enabled(bool e) {
    ensure_loaded();
    enabled_ = e;
    if (auto* a = qobject_cast<QAction*>(action_)) a->setEnabled(e);
}

bool Menu::Visible() const {
    ensure_loaded();
    return visible_;
}

void Menu::Visible(bool v) {
    ensure_loaded();
    visible_ = v;
    if (auto* a = qobject_cast<QAction*>(action_)) a->setVisible(v);
}

void Menu::Shortcut(const std::string& keys) {
    ensure_loaded();
    shortcut_ = keys;
    if (auto* a = qobject_cast<QAction*>(action_)) a->setShortcut(QKeySequence(qs(keys)));
}

void Menu::Trigger() {
    ensure_loaded();
    // A submenu raises Click directly. A disabled item does nothing, and an enabled one runs
    // through trigger(), which resets the check and fires Click as the slot in create does.
    if (has_children_) {
        fire(Click);
    } else if (auto* a = qobject_cast<QAction*>(action_)) {
        if (a->isEnabled()) a->trigger();
    }
}

} // namespace forms
