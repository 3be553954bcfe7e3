// How long placing a window holds the window thread: a window first of its
// kind (no frame seen on the display yet), with a title bar and without one,
// moved and sized before it is shown (Move, as Left, Top, Width and Height
// and a stored position do), shown, and moved again before the window
// manager has framed it. Each step is timed on the wall clock of the window
// thread, over --windows N windows of each kind (20 by default); the goal is
// 5 ms for the longest of each placement (a 50 Hz camera's frame time is
// 20 ms). Qt's own show (the window made on the display, its first layout, a
// round trip to the X server) is timed beside them for scale. The figures
// that matter come from a real X display, with openbox and with no window
// manager:
//   xvfb-run -a -s "-screen 0 1280x1024x24" python3 tests/support/x_display.py build/bin/bench_placement
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb build/bin/bench_placement
#include "Form.h"
#include "Placement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class Frm_bench : public forms::Form {
public:
    Frm_bench() : Form("Frm_bench") {}
};

double ms_of(const std::function<void()>& step) {
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Until the window system has shown the window, or 5 s passed.
void wait_exposed(QWidget* w) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && !(w->windowHandle() && w->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // What the window manager sends once it framed the window, handled too.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Steps {
    std::vector<double> move_before_show, show, move_before_framed;
};

double longest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

Steps place_windows(bool title_bar, int windows) {
    Steps s;
    constexpr int32_t kTwips = 15;
    for (int i = 0; i < windows; ++i) {
        forms::detail::Forget_Frames_Seen();
        Frm_bench f;
        f.TitleBar(title_bar);
        const int32_t x = (20 + 7 * i) * kTwips, y = (10 + 5 * i) * kTwips;
        s.move_before_show.push_back(ms_of([&] { f.Move(x, y, 480 * kTwips, 360 * kTwips); }));
        s.show.push_back(ms_of([&] { f.Show(); }));
        s.move_before_framed.push_back(ms_of([&] { f.Move(x + 300, y + 300, 400 * kTwips, 300 * kTwips); }));
        wait_exposed(reinterpret_cast<QWidget*>(f.hWnd()));
        f.Unload();
        QApplication::processEvents();
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    int windows = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--windows") == 0) windows = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
    std::printf("platform %s, %d windows of each kind, each the first of its kind; ms of the window thread\n",
                QGuiApplication::platformName().toUtf8().constData(), windows);
    bool met = true;
    for (bool title_bar : {true, false}) {
        const Steps s = place_windows(title_bar, windows);
        const struct {
            const char* name;
            const std::vector<double>& ms;
            bool placement;
        } rows[] = {{"move and size before shown", s.move_before_show, true},
                    {"move and size before framed", s.move_before_framed, true},
                    {"show (Qt's, for scale)", s.show, false}};
        for (const auto& r : rows) {
            std::printf("%-13s %-28s median %7.3f  longest %7.3f\n", title_bar ? "title bar" : "frameless",
                        r.name, median(r.ms), longest(r.ms));
            if (r.placement) met = met && longest(r.ms) < 5.0;
        }
    }
    std::printf("goal: every placement under 5 ms: %s\n", met ? "met" : "NOT MET");
    return 0;
}
