/*
 * Helpers for the window tests: running Qt's event loop for a while or until a condition holds,
 * finding a control's widget by object name, saving a window as a PNG, and answering modal windows
 * and pop-up menus from a queue. ScriptedModals and ScriptedPopups install their hook in the
 * constructor and clear it in the destructor. Each hook captures this, so the object must outlive
 * any Show or PopupMenu that can reach it.
 */
#include "Windows.h"

#include "TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QThread>

namespace test_env {

// done() is checked before each round, so a condition already true returns true without delivering
// anything. Each round handles events for up to 10 ms and then sleeps 2 ms, so the deadline can be
// overrun by about one round.
bool run_events_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// hWnd() is taken as the form's QMainWindow. findChild searches every descendant by objectName, so
// if two widgets share a name, only one of them is returned.
QWidget* widget_of(forms::Form& form, const std::string& name) {
    auto* window = reinterpret_cast<QMainWindow*>(form.hWnd());
    return window->findChild<QWidget*>(QString::fromStdString(name));
}

// Five passes give events posted while earlier ones are handled (a click that queues a repaint,
// say) a turn of their own; anything posted during the fifth pass waits.
void process_events() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

std::string screenshot(forms::Form& form, const std::string& name) {
    const std::string path = output_dir() + "/" + name + ".png";
    auto* window = reinterpret_cast<QMainWindow*>(form.hWnd());
    // A failed save fails the test, but the path is still returned.
    if (!window->grab().save(QString::fromStdString(path))) ADD_FAILURE() << "could not write " << path;
    return path;
}

ScriptedModals::ScriptedModals() {
    // The window is recorded before its answer is looked up, so shown also lists windows that
    // found no action. Those are hidden after the failure is reported.
    forms::set_modal_hook([this](forms::Form& f) {
        shown.push_back(f.Name());
        if (actions.empty()) {
            ADD_FAILURE() << "no answer for the modal window " << f.Name();
            f.Hide();
            return;
        }
        // The action is moved out and popped before it runs, so an action that shows another modal
        // window takes the next queued action, not itself again.
        auto action = std::move(actions.front());
        actions.pop_front();
        action(f);
    });
}

ScriptedModals::~ScriptedModals() {
    forms::set_modal_hook({});
}

ScriptedPopups::ScriptedPopups() {
    // The menu is recorded even when no command is queued. Returning nullptr dismisses it: a
    // queued "" does so quietly, and a name matching none of the form's Menu controls fails the
    // test.
    forms::set_popup_hook([this](forms::Form& f, forms::Menu& menu) -> forms::Menu* {
        shown.push_back(menu.Name());
        if (commands.empty()) return nullptr;
        const std::string command = commands.front();
        commands.pop_front();
        for (forms::Control* c : f.Controls())
            if (auto* m = dynamic_cast<forms::Menu*>(c); m && m->Name() == command) return m;
        if (!command.empty()) ADD_FAILURE() << "no command " << command << " on " << f.Name();
        return nullptr;
    });
}

ScriptedPopups::~ScriptedPopups() {
    forms::set_popup_hook({});
}

} // namespace test_env
