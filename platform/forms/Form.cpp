/*
 * Implements Form as a Qt main window that is made only when first needed. Load builds a
 * FormWindow with its client widget, creates each registered control on it, then runs Design and
 * Form_Load. FormWindow and ClientWidget turn Qt's activation, close, resize, key and mouse events
 * into the form's own events, each run through detail::guarded. Unload asks Form_QueryUnload and
 * Form_Unload before releasing controls and handing the window to deleteLater. A static list of
 * loaded forms backs Forms, FromHandle and Return_Focus. An activation echo lets one activation
 * pass unreported after a dialog box.
 */
#include "Form.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FormsInternal.h"
#include "GdiQt.h"
#include "Keys.h"
#include "Picture.h"
#include "Placement.h"
#include "Screen.h"
#include "VbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace forms {

namespace {
// Forms in the order they loaded: Load appends and destroy_widgets removes. The list is a
// function-local static, so it exists on first use.
std::vector<Form*>& loaded_forms() {
    static std::vector<Form*> list;
    return list;
}

// The echo of a closed box: armed while a box is up and after it closed,
// until a window takes its activation or the operator's next input shows
// the echo has passed.
struct ActivationEcho {
    // Set when a box opens and cleared by the first activation or by operator input after the box
    // has closed.
    bool armed = false;
    // While true, input belongs to the box itself and does not disarm the echo.
    bool box_up = false;
};
ActivationEcho echo;

class EchoDisarm : public QObject {
protected:
    // Disarms on the first mouse press or key press after the box closed. It returns false, so the
    // event still reaches its target.
    bool eventFilter(QObject*, QEvent* e) override {
        if (echo.armed && !echo.box_up &&
            (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress))
            echo.armed = false;
        return false;
    }
};

void watch_input() {
    static EchoDisarm* filter = nullptr;
    // Installs the filter once, and only when an application object exists. A call made before one
    // exists leaves filter null, so a later call installs it.
    if (filter || !QCoreApplication::instance()) return;
    filter = new EchoDisarm;
    QCoreApplication::instance()->installEventFilter(filter);
}

// When set, replaces the modal event loop of Show(vbModal); popup_hook likewise replaces the real
// popup menu.
std::function<void(Form&)>& modal_hook() {
    static std::function<void(Form&)> h;
    return h;
}
std::function<Menu*(Form&, Menu&)>& popup_hook() {
    static std::function<Menu*(Form&, Menu&)> h;
    return h;
}
} // namespace

namespace detail {
void box_opening() {
    echo.armed = true;
    echo.box_up = true;
    watch_input();
}
void box_closed() {
    echo.box_up = false;
}
void suppress_next_activation() {
    // Opens and closes a box at once, so only the next window activation is swallowed.
    box_opening();
    box_closed();
}
bool take_activation_suppressed() {
    // Reads and clears the flag in one step, so at most one activation is swallowed per arming.
    return std::exchange(echo.armed, false);
}
bool is_control_widget(const QWidget* w) {
    // Walks up the parents, so a widget nested inside a control's widget counts as that control's.
    for (; w; w = w->parentWidget())
        if (w->property("tw_control").toBool()) return true;
    return false;
}
void mark_control_widget(QWidget* w) {
    w->setProperty("tw_control", true);
}
int32_t key_ascii(const QKeyEvent& e) {
    const QString t = e.text();
    // Only a single UTF-16 unit below 256 counts: "a" gives 97, while two-unit or empty text (such
    // as a bare modifier) gives 0.
    if (t.size() != 1) return 0;
    const char16_t c = t.at(0).unicode();
    return c < 256 ? static_cast<int32_t>(c) : 0;
}
int32_t shift_mask(int m) {
    // Each Qt modifier adds its own mask bit, so Shift+Ctrl gives vbShiftMask | vbCtrlMask.
    int32_t s = 0;
    if (m & Qt::ShiftModifier) s |= vbShiftMask;
    if (m & Qt::ControlModifier) s |= vbCtrlMask;
    if (m & Qt::AltModifier) s |= vbAltMask;
    return s;
}
int32_t button_number(int b) {
    // Several buttons held at once give several bits, as MouseMove reports them.
    int32_t n = 0;
    if (b & Qt::LeftButton) n |= vbLeftButton;
    if (b & Qt::RightButton) n |= vbRightButton;
    if (b & Qt::MiddleButton) n |= vbMiddleButton;
    return n;
}
} // namespace detail

// The client area: where controls sit and form-level mouse events arise.
class ClientWidget : public QWidget {
public:
    explicit ClientWidget(FormWindow* w);
    // Its owning window. The form is reached through win->form, which becomes null once the form
    // unloads.
    FormWindow* win;
    // True only while a press that began on the client itself is held; it decides Click and where
    // a release is reported.
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class FormWindow : public QMainWindow {
public:
    explicit FormWindow(Form* f) : form(f) {
        client = new ClientWidget(this);
        setCentralWidget(client);
        // Closing never deletes the window; destroy_widgets removes it with deleteLater.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~FormWindow() override {
        // A window deleted during a modal Show ends its loop, so Show returns.
        if (modal_loop) modal_loop->quit();
    }
    Form* form;
    ClientWidget* client;
    QEventLoop* modal_loop = nullptr;

protected:
    bool event(QEvent* e) override {
        if (form && e->type() == QEvent::WindowActivate) {
            // The first activation after a dialog box closed is swallowed, so Form_Activate does
            // not run again for a window that merely got its focus back.
            if (!detail::take_activation_suppressed()) detail::guarded([this] { form->Form_Activate(); });
        } else if (form && e->type() == QEvent::WindowDeactivate) {
            detail::guarded([this] { form->Form_Deactivate(); });
        }
        return QMainWindow::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // Qt never closes the window by itself; only an unload hides it.
        e->ignore();
        // Without its Close command the title bar cannot close the window.
        if (form && form->CloseCommandState() != Form::CloseCommand::Present) return;
        // The unload is marked vbFormControlMenu, so QueryUnload can tell the close box from code
        // and cancel it.
        if (form) detail::guarded([this] { form->unload_with(vbFormControlMenu); });
    }
    void resizeEvent(QResizeEvent* e) override {
        QMainWindow::resizeEvent(e);
        // Window_Reported runs before Form_Resize, so a Resize handler sees the reported
        // placement.
        detail::Window_Reported(this);
        if (form) detail::guarded([this] { form->Form_Resize(); });
    }
    void moveEvent(QMoveEvent* e) override {
        QMainWindow::moveEvent(e);
        detail::Window_Reported(this);
    }
    // The window manager shows the window in its frame: reported too, also
    // where the window did not move or change its size for it.
    void showEvent(QShowEvent* e) override {
        QMainWindow::showEvent(e);
        // Watching the QWindow lets Expose, which marks the window being shown in its frame, reach
        // eventFilter.
        if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && watched == windowHandle())
            QTimer::singleShot(0, this, [this] { detail::Window_Reported(this); });
        return QMainWindow::eventFilter(watched, e);
    }

    // Minimising and restoring change no size, yet the original raised
    // Resize for them.
    void changeEvent(QEvent* e) override {
        QMainWindow::changeEvent(e);
        if (!form || e->type() != QEvent::WindowStateChange) return;
        const auto old_state = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        // old | new has the minimised bit when the window enters or leaves that state; other state
        // changes such as maximising raise nothing here.
        if ((old_state | windowState()) & Qt::WindowMinimized)
            detail::guarded([this] { form->Form_Resize(); });
    }
    void hideEvent(QHideEvent* e) override {
        QMainWindow::hideEvent(e);
        // Hiding a modally shown window ends its loop, and Show returns.
        if (modal_loop && !isVisible()) modal_loop->quit();
    }
    // The window has a control's keys only with KeyPreview, and then the
    // control's events raised them already; the original's windows see keys
    // of their own only when no control has the focus.
    bool previewed() const { return detail::is_control_widget(QApplication::focusWidget()); }
    void keyPressEvent(QKeyEvent* e) override {
        // When focus is inside a control, the key is the control's, so the form's key events are
        // not raised.
        if (!form || previewed()) return;
        int32_t code = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        const int32_t shift = detail::shift_mask(static_cast<int>(e->modifiers()));
        detail::guarded([&] { form->Form_KeyDown(code, shift); });
        int32_t ascii = detail::key_ascii(*e);
        // KeyPress follows only if KeyDown left code non-zero and the key produced a character;
        // form is rechecked because KeyDown may unload it.
        if (form && code != 0 && ascii != 0) detail::guarded([&] { form->Form_KeyPress(ascii); });
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // Auto-repeat releases are skipped, so KeyUp comes once for each physical release.
        if (!form || e->isAutoRepeat() || previewed()) return;
        int32_t code = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        const int32_t shift = detail::shift_mask(static_cast<int>(e->modifiers()));
        detail::guarded([&] { form->Form_KeyUp(code, shift); });
    }
};

ClientWidget::ClientWidget(FormWindow* w) : QWidget(w), win(w) {
    // Tracking makes MouseMove arrive with no button held.
    setMouseTracking(true);
}

// Mouse events of the window itself, in its scale.
void ClientWidget::mousePressEvent(QMouseEvent* e) {
    // A control's own unhandled event climbs to here; it is not the window's.
    if (childAt(e->position().toPoint())) return;
    // Recorded only for presses on the client itself, after the child test above.
    pressed = true;
    Form* f = win->form;
    if (!f) return;
    const int32_t b = detail::button_number(e->button()),
                  s = detail::shift_mask(static_cast<int>(e->modifiers()));
    // Positions arrive in pixels and are reported in the form's ScaleMode.
    const auto x = static_cast<float>(f->PixelsToScale(e->position().x()));
    const auto y = static_cast<float>(f->PixelsToScale(e->position().y()));
    detail::guarded([&] { f->Form_MouseDown(b, s, x, y); });
}

void ClientWidget::mouseMoveEvent(QMouseEvent* e) {
    if (childAt(e->position().toPoint())) return;
    Form* f = win->form;
    if (!f) return;
    // Move reports every button held (buttons()); press and release report the one button that
    // changed (button()).
    const int32_t b = detail::button_number(static_cast<int>(e->buttons()));
    const int32_t s = detail::shift_mask(static_cast<int>(e->modifiers()));
    const auto x = static_cast<float>(f->PixelsToScale(e->position().x()));
    const auto y = static_cast<float>(f->PixelsToScale(e->position().y()));
    detail::guarded([&] { f->Form_MouseMove(b, s, x, y); });
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* e) {
    // A release over a control is still the form's when the press began on the client, for example
    // after dragging onto a control.
    if (!pressed && childAt(e->position().toPoint())) return;
    Form* f = win->form;
    if (!f) return;
    const int32_t b = detail::button_number(e->button()),
                  s = detail::shift_mask(static_cast<int>(e->modifiers()));
    const auto x = static_cast<float>(f->PixelsToScale(e->position().x()));
    const auto y = static_cast<float>(f->PixelsToScale(e->position().y()));
    // MouseUp comes before Click, and Click comes only when the release is inside the client.
    detail::guarded([&] { f->Form_MouseUp(b, s, x, y); });
    // The window may have been unloaded by the handler.
    if (pressed && win->form && rect().contains(e->position().toPoint()))
        detail::guarded([this] { win->form->Form_Click(); });
    // Cleared even when a handler unloaded the form, ready for the next press.
    pressed = false;
}

void detail::unhandled_error(std::exception_ptr error) {
    // Converts whatever was thrown to a VbError and shows its number and description in a critical
    // box.
    const vb::VbError err = vb::ToVbError(error);
    MsgBox("Run-time error '" + std::to_string(err.number()) + "':\n\n" + err.description(), vbCritical);
}

QMenuBar* detail::menu_bar_of(Form& f) {
    // Null when the form is not loaded. It does not load the form.
    return f.window_ ? f.window_->menuBar() : nullptr;
}

Form::Form(std::string name) : name_(std::move(name)) {}

Form::~Form() {
    // Only a loaded form has widgets to tear down.
    if (window_) destroy_widgets();
}

void Form::add_control(Control* c) {
    controls_.push_back(c);
}
void Form::remove_control(Control* c) {
    // Removes every entry of c, so a control registered twice goes whole.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

void Form::ensure_loaded() {
    Load();
}

bool Form::Windows_Available() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void Form::Load() {
    // loading_ makes reentrant calls, such as a control's create touching a form property, return
    // at once.
    if (loaded_ || loading_) return;
    // A QCoreApplication without widgets is not enough; then the load raises errCantCreateObject.
    if (!Windows_Available()) vb::Raise(vb::errCantCreateObject, "No window system to load " + name_ + " on");
    loading_ = true;
    window_ = new FormWindow(this);
    window_->setWindowTitle(QString::fromStdString(name_));
    // The first size is 4800 by 3600 twips converted to pixels; Design may change it.
    window_->resize(4800 / kTwipsPerPixel, 3600 / kTwipsPerPixel);
    // Controls in the order declared: a menu's parent before the menu.
    const auto controls = controls_;
    for (Control* c : controls)
        c->create(window_->client);
    // Marked loaded before Design, so property calls inside Design do not try to load again.
    loaded_ = true;
    loading_ = false;
    loaded_forms().push_back(this);
    // designing_ stays true through Design, is cleared even when Design throws, and is false again
    // before Form_Load runs.
    designing_ = true;
    try {
        Design();
    } catch (...) {
        designing_ = false;
        throw;
    }
    designing_ = false;
    Form_Load();
}

void Form::create_late(Control* c) {
    // Before the load the control waits; Load creates it with the rest.
    if (loaded_ && window_) c->create(window_->client);
}

bool Form::Unload() {
    return unload_with(vbFormCode);
}

bool Form::unload_with(int32_t mode) {
    // Unloading a form that is not loaded succeeds at once.
    if (!loaded_) return true;
    int32_t cancel = 0;
    Form_QueryUnload(cancel, mode);
    // A non-zero cancel stops the unload. A handler that unloaded the form itself leaves loaded_
    // false, and the call reports true.
    if (cancel != 0 || !loaded_) return !loaded_;
    Form_Unload(cancel);
    if (cancel != 0 || !loaded_) return !loaded_;
    destroy_widgets();
    return true;
}

void Form::destroy_widgets() {
    // A window made again gets a fresh system menu.
    close_command_ = CloseCommand::Present;
    if (!window_) return;
    // release, not destroy: the controls' widgets go with the window below.
    for (Control* c : controls_)
        c->release();
    FormWindow* w = window_;
    window_ = nullptr;
    loaded_ = false;
    auto& list = loaded_forms();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Cutting the back pointer makes events still queued for the hidden window find no form.
    w->form = nullptr;
    w->hide();
    // The unload may come from inside an event of the window or one of its
    // controls (a close box, a button's Click): the widgets outlive it.
    w->deleteLater();
}

FormWindow* Form::window() {
    // Every property below goes through here, so reading or setting one loads the form.
    ensure_loaded();
    return window_;
}

QWidget* Form::client() {
    return window()->client;
}

void Form::Show(int32_t modal) {
    ensure_loaded();
    if (!window_) return;
    // A window opens within the screen it opens on, whatever size it was made.
    if (!window_->isVisible()) detail::Fit_To_Work_Area(window_);
    if (modal == vbModal && modal_hook()) {
        // A test's script plays the operator; it hides or unloads the window.
        window_->show();
        modal_hook()(*this);
        return;
    }
    if (modal == vbModal) {
        window_->setWindowModality(Qt::ApplicationModal);
        window_->show();
        window_->raise();
        QEventLoop loop;
        // The window may be deleted while the loop runs, for example when a handler unloads the
        // form, so w is checked before it is restored.
        QPointer<FormWindow> w = window_;
        w->modal_loop = &loop;
        // Runs until hideEvent or the window's destructor quits the loop.
        loop.exec();
        if (w) {
            w->modal_loop = nullptr;
            w->setWindowModality(Qt::NonModal);
        }
        return;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Form::Hide() {
    ensure_loaded();
    if (window_) window_->hide();
}

bool Form::Visible() {
    // Asking loads the form, so an unloaded form is made (still hidden) and reports false.
    return window() && window_->isVisible();
}
void Form::Visible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

std::string Form::Caption() {
    return window()->windowTitle().toStdString();
}
void Form::Caption(const std::string& text) {
    window()->setWindowTitle(QString::fromStdString(text));
}
bool Form::Enabled() {
    return window()->isEnabled();
}
void Form::Enabled(bool e) {
    window()->setEnabled(e);
}

int32_t Form::Left() {
    // The outer rectangle, frame included, in pixels times kTwipsPerPixel.
    return detail::Outer_Rect(window()).x() * kTwipsPerPixel;
}
int32_t Form::Top() {
    return detail::Outer_Rect(window()).y() * kTwipsPerPixel;
}
int32_t Form::Width() {
    return detail::Outer_Rect(window()).width() * kTwipsPerPixel;
}
int32_t Form::Height() {
    return detail::Outer_Rect(window()).height() * kTwipsPerPixel;
}

void Form::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Integer division truncates, so twips that are not a multiple of kTwipsPerPixel lose the
    // remainder.
    detail::Place(window(), QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                                  height / kTwipsPerPixel));
}

void Form::Left(int32_t v) {
    // Each single setter rereads the other three and moves the whole window.
    Move(v, Top(), Width(), Height());
}
void Form::Top(int32_t v) {
    Move(Left(), v, Width(), Height());
}
void Form::Width(int32_t v) {
    Move(Left(), Top(), v, Height());
}
void Form::Height(int32_t v) {
    Move(Left(), Top(), Width(), v);
}

double Form::PixelsToScale(double px) {
    // Only vbPixels passes through; every other stored mode is twips.
    return scale_mode_ == vbPixels ? px : px * kTwipsPerPixel;
}
int Form::ScaleToPixels(double v) {
    // Rounded to the nearest pixel, not truncated as in Move.
    return static_cast<int>(std::lround(scale_mode_ == vbPixels ? v : v / kTwipsPerPixel));
}

double Form::ScaleWidth() {
    sync_client();
    // Synced first, so the size is right even before the window is first shown.
    return PixelsToScale(client()->width());
}
double Form::ScaleHeight() {
    sync_client();
    return PixelsToScale(client()->height());
}
void Form::sync_client() {
    // The inside of a window not shown yet follows its size at once: callers
    // lay out by it before the first show (Qt lays it out only when shown).
    FormWindow* w = window();
    // Once shown, or with no layout, Qt keeps the client sized itself.
    if (w->isVisible() || !w->layout()) return;
    w->layout()->invalidate();
    w->layout()->activate();
}
int32_t Form::ScaleMode() {
    ensure_loaded();
    return scale_mode_;
}
void Form::ScaleMode(int32_t mode) {
    ensure_loaded();
    // Any mode other than vbPixels is stored as vbTwips.
    scale_mode_ = mode == vbPixels ? vbPixels : vbTwips;
}

int32_t Form::WindowState() {
    const auto s = window()->windowState();
    // Minimised wins when both bits are set.
    if (s & Qt::WindowMinimized) return vbMinimized;
    if (s & Qt::WindowMaximized) return vbMaximized;
    return vbNormal;
}

void Form::WindowState(int32_t state) {
    FormWindow* w = window();
    w->setWindowState(state == vbMinimized   ? Qt::WindowMinimized
                      : state == vbMaximized ? Qt::WindowMaximized
                                             : Qt::WindowNoState);
}

uint32_t Form::BackColor() {
    return gdi::FromQColor(client()->palette().color(QPalette::Window));
}

void Form::BackColor(uint32_t color) {
    QWidget* c = client();
    QPalette p = c->palette();
    p.setColor(QPalette::Window, gdi::ToQColor(color));
    c->setPalette(p);
    // Without auto-fill the widget does not paint its palette's Window colour.
    c->setAutoFillBackground(true);
}

hwnd_t Form::hWnd() {
    // The handle is the FormWindow pointer itself; FromHandle compares it against the loaded
    // forms.
    return reinterpret_cast<hwnd_t>(window());
}

Form* Form::FromHandle(hwnd_t h) {
    for (Form* f : loaded_forms())
        if (reinterpret_cast<hwnd_t>(f->window_) == h) return f;
    return nullptr;
}

void Form::TopMost(bool on) {
    FormWindow* w = window();
    const bool shown = w->isVisible();
    // Sets one flag and leaves the others as they were.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags hides the window; put it back as it was.
    if (shown) w->show();
}

void Form::CloseCommandState(CloseCommand state) {
    close_command_ = state;
    // Before the load only the stored state changes; the flags are set on a loaded window only.
    if (!loaded_ || !window_) return;
    FormWindow* w = window_;
    const bool shown = w->isVisible();
    w->setWindowFlag(Qt::CustomizeWindowHint, true);
    w->setWindowFlag(Qt::WindowTitleHint, true);
    w->setWindowFlag(Qt::WindowSystemMenuHint, true);
    w->setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    // Only the close button depends on the state, and closeEvent refuses the title bar's close as
    // well.
    w->setWindowFlag(Qt::WindowCloseButtonHint, state == CloseCommand::Present);
    if (shown) w->show();
}

bool Form::TitleBar() {
    return !window()->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void Form::TitleBar(bool on) {
    FormWindow* w = window();
    // Setting the current state does nothing, so the window is not hidden and shown again for it.
    if (on == TitleBar()) return;
    const bool shown = w->isVisible();
    // The window keeps its outer rectangle, as the original's did when its
    // caption went: the inside grows or shrinks by the frame.
    const bool normal = w->windowState() == Qt::WindowNoState;
    const QRect outer = detail::Outer_Rect(w);
    // Qt drops the frameless hint while button hints are customised, so the
    // bar's own flags are put aside and given back whole.
    if (!on) {
        // The titled flags are saved so that turning the bar back on restores them exactly.
        flags_with_title_ = static_cast<int>(w->windowFlags());
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
        w->setWindowFlags(Qt::WindowFlags(flags_with_title_) & ~Qt::FramelessWindowHint);
    }
    // Only a window in its normal state is put back; a minimised or maximised one is left to the
    // system.
    if (normal) detail::Place(w, outer);
    // Changing the flags hides the window; put it back as it was.
    if (shown) w->show();
}

Form* ActiveForm() {
    for (Form* f : Forms())
        if (f->IsLoaded() && f->window() && f->window()->isActiveWindow()) return f;
    return nullptr;
}

void Release_Input_Grabs() {
    // Lets go of any mouse or keyboard grab, whichever widget holds it.
    if (QWidget* m = QWidget::mouseGrabber()) m->releaseMouse();
    if (QWidget* k = QWidget::keyboardGrabber()) k->releaseKeyboard();
}

void Return_Focus(Form* opener) {
    const auto loaded = loaded_forms();
    // The opener is compared against the loaded list before it is used, so an unloaded opener is
    // skipped.
    if (!opener || std::find(loaded.begin(), loaded.end(), opener) == loaded.end()) return;
    if (opener->IsLoaded() && opener->window() && opener->window()->isVisible())
        opener->window()->activateWindow();
}

void Form::SetFocus() {
    window()->activateWindow();
    // Activation puts the window in front; setFocus also moves keyboard focus to the window widget
    // itself.
    window_->setFocus();
}

void Form::Run_Later(std::function<void()> f) {
    // f runs later from the event loop, and only if the same window still exists and the form is
    // still loaded. Work queued before an unload, or before a reload made a new window, is
    // dropped.
    QPointer<FormWindow> w = window();
    QMetaObject::invokeMethod(
        w.data(),
        [this, w, f = std::move(f)] {
            if (w && loaded_ && window_ == w.data()) f();
        },
        Qt::QueuedConnection);
}

void Form::Refresh() {
    // repaint draws at once, where update would wait for the event loop.
    window()->repaint();
}

void Form::PopupMenu(Menu& menu) {
    ensure_loaded();
    if (popup_hook()) {
        // The hook returns the chosen command, or nullptr for none; a chosen command is run as a
        // click.
        if (Menu* chosen = popup_hook()(*this, menu)) chosen->Trigger();
        return;
    }
    // menu_ is a QMenu only for a menu with children; otherwise the cast gives null and nothing is
    // shown.
    if (auto* m = qobject_cast<QMenu*>(menu.menu_)) m->exec(QCursor::pos());
}

void set_modal_hook(std::function<void(Form&)> hook) {
    modal_hook() = std::move(hook);
}
void set_popup_hook(std::function<Menu*(Form&, Menu&)> hook) {
    popup_hook() = std::move(hook);
}

Picture Form::Grab() {
    // Renders the widget itself, so the window frame is not included.
    return Picture::FromImage(window()->grab().toImage());
}

Picture Form::Grab_With_Frame() {
    FormWindow* w = window();
    const QRect outer = detail::Outer_Rect(w);
    QScreen* screen = w->screen();
    // Falls back to a plain grab when the window is hidden, has no screen, or its outer rectangle
    // is no larger than the widget.
    if (!w->isVisible() || !screen || outer.size() == w->size()) return Grab();
    const QPixmap shot =
        screen->grabWindow(0, outer.x() - screen->geometry().x(), outer.y() - screen->geometry().y(),
                           outer.width(), outer.height());
    if (shot.isNull()) return Grab();
    return Picture::FromImage(shot.toImage());
}

std::vector<Form*> Forms() {
    // Returns a copy, so callers may unload forms while iterating over it.
    return loaded_forms();
}

} // namespace forms
