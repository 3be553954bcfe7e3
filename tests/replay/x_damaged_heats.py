#!/usr/bin/env python3
"""Damaged, cut and foreign heat files opened on a real X display.

x_damaged_heats.py BIN_DIR SOURCE_DIR

Starts Xvfb (1366 x 768, as a race laptop), makes a heat with make_heat and
damages copies of it the way a full disk, a pulled stick or a stopped copy
does. Each copy is opened once from the command line and once from the open
box (Ctrl+O, the path typed), after a whole heat. For each open it checks
that at most one message box shows and never the error report window, that
the replay window lies within the screen (and after View recordings the
results window docked beside it), and, for a heat that opens, that
End then the digit 1 stores lane 1's time of the last whole frame and never
one past it (Python's own XML parser reads the header). Screenshots go to
build/test-output/x_damaged_*.png. Exit code 77 (skipped) without Xvfb or
xdotool.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_display import frame_of, program_env, register_capture_library, start_xvfb, wait_for  # noqa: E402

SKIP = 77
FRAMES = 20
BLOCK = 32016
SCREEN_W, SCREEN_H = 1366, 768
REPLAY = "Tidewick Video Replay"



def record_at(data, n):
    slot = struct.unpack_from("<i", data, BLOCK + 44)[0]
    return BLOCK + (n - 1) * (slot + 56)


def cut(at):
    return lambda data: data[:at(data)]


def poke(at, value):
    def damage(data):
        data = bytearray(data)
        struct.pack_into("<i", data, at(data), value)
        return bytes(data)
    return damage


def overwrite_picture(n):
    def damage(data):
        data = bytearray(data)
        start = record_at(data, n) + 52
        data[start:start + 300] = b"\x42" * 300
        return bytes(data)
    return damage


def count_too_high(data):
    return data.replace(b"<num_frames>20</num_frames>", b"<num_frames>90</num_frames>")


# name, damage, message shown (0 or 1 box), whole frames offered (0: refused),
# whether the last of them is damaged.
CASES = [
    ("cut_inside_header", cut(lambda d: 20000), 1, 0, False),
    ("cut_inside_first_record_head", cut(lambda d: record_at(d, 1) + 20), 1, 0, False),
    ("cut_inside_record_head", cut(lambda d: record_at(d, 8) + 30), 1, 7, False),
    ("cut_inside_jpeg", cut(lambda d: record_at(d, 8) + 900), 1, 7, False),
    ("cut_between_records", cut(lambda d: record_at(d, 8)), 1, 7, False),
    ("header_count_too_high", count_too_high, 1, 20, False),
    ("record_length_beyond_file", poke(lambda d: record_at(d, FRAMES) + 44, 1000000), 0, 20, True),
    ("picture_overwritten", overwrite_picture(9), 0, 20, False),
    ("foreign_text_file", lambda d: b"Regatta start list\r\nHeat 1: lane 1 Storsjo\r\n", 1, 0, False),
    ("empty_file", lambda d: b"", 1, 0, False),
]


class Display:
    def __init__(self, env):
        self.env = env

    def run(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, check=check, capture_output=True, text=True)

    def windows(self):
        r = self.run("search", "--onlyvisible", "--name", ".", check=False)
        found = {}
        for w in r.stdout.split():
            name = self.run("getwindowname", w, check=False).stdout.strip()
            if name:
                found[w] = name
        return found

    def replay(self):
        for w, name in self.windows().items():
            if name.startswith(REPLAY):
                return w
        return None

    def start_replay(self):
        # The start-up window comes first, also with a heat on the command
        # line: "View recordings", then "Go" (in the window's own pixels).
        def startup():
            r = self.run("search", "--onlyvisible", "--name", "^Tidewick Startup$", check=False)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

        # The clicks queue up behind the window's mapping and are handled in order.
        w = wait_for("the start-up window", startup, 90)
        for at in ((34, 146), (112, 208)):
            self.run("mousemove", "--window", w, str(at[0]), str(at[1]))
            self.run("click", "1")

    def shot(self, bin_dir, name):
        if not shutil.which("import"):
            return
        shots = os.path.join(bin_dir, "..", "test-output")
        os.makedirs(shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "x_damaged_" + name + ".png")],
                       env=self.env)


def lane_time(source_dir, heat, lane):
    out = subprocess.run([sys.executable, os.path.join(source_dir, "tests/replay/lane_records.py"), heat],
                         capture_output=True, text=True, check=True).stdout
    return int(out.splitlines()[lane].split()[1])


def main():
    bin_dir, source_dir = sys.argv[1], sys.argv[2]
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("Xvfb or xdotool missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="tidewick-xd-")
    env = program_env(work)
    open(os.path.join(work, "Tidewick_HDMI.ini"), "w").close()
    pristine = os.path.join(work, "pristine.qf3")
    subprocess.run([os.path.join(bin_dir, "make_heat"), pristine, str(FRAMES), "320", "240"], check=True, env=env)
    with open(pristine, "rb") as f:
        whole = f.read()
    register_capture_library(bin_dir, env, work)

    xvfb = start_xvfb(env, "%dx%d" % (SCREEN_W, SCREEN_H))
    x = Display(env)
    failures = []
    try:
        for name, damage, messages, frames, last_damaged in CASES:
            heat = os.path.join(work, "Heat_" + name + ".qf3")
            good = os.path.join(work, "Heat_good_" + name + ".qf3")
            with open(heat, "wb") as f:
                f.write(damage(whole))
            with open(good, "wb") as f:
                f.write(whole)
            program = subprocess.Popen([os.path.join(bin_dir, "Tidewick_HDMI"), heat], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                failures += run_case(x, bin_dir, source_dir, name, heat, good, messages, frames, last_damaged)
            finally:
                program.send_signal(signal.SIGTERM)
                try:
                    program.wait(10)
                except subprocess.TimeoutExpired:
                    program.kill()
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


def boxes(shown):
    # The open box is the test's own doing: on a busy display it can still be
    # listed a moment after the file was chosen in it.
    return {w: n for w, n in shown.items() if not n.startswith(REPLAY) and n not in ("Tidewick Results",
                                                                                   "Tidewick Startup", "Open")}


def whole_on_screen(x, window, what):
    """Waits until the window's whole outer frame lies on the screen and
    returns it; ends the test, naming what and its frame, when it does not
    within 30 s."""
    def whole():
        frame = frame_of(window, x.env)
        if not frame:
            return None
        left, top, width, height = frame
        return frame if 0 <= left and 0 <= top and left + width <= SCREEN_W and top + height <= SCREEN_H else None

    return wait_for(what + " whole on the screen", whole, 30,
                    on_timeout=lambda: print(what, "frame", frame_of(window, x.env), "on", SCREEN_W, "x", SCREEN_H))


def check_open(x, bin_dir, name, how, heat, messages, frames):
    """The boxes an open shows, answered as they come, then the window's
    place. An open from the command line runs while the start-up window
    loads: its boxes come before that window shows. An open from the open
    box ends with its box, or with the heat's name in the replay window's
    title when it shows none."""
    failures = []
    answered = {}  # box window: its title

    def settled():
        shown = x.windows()
        if any(n.endswith(" error") for n in shown.values()):
            return shown
        waiting = boxes(shown)
        for w, n in waiting.items():
            if w not in answered:
                x.shot(bin_dir, how + "_" + name)
            answered[w] = n
            x.run("windowactivate", "--sync", w, check=False)
            x.run("windowfocus", "--sync", w, check=False)
            x.run("key", "Return", check=False)
        if waiting:
            return None
        if how == "cmdline":
            return shown if "Tidewick Startup" in shown.values() else None
        replay = x.replay()
        if len(answered) >= messages and (not frames or os.path.basename(heat) in shown.get(replay, "")):
            return shown
        return None

    shown = wait_for("the open of %s (%s) to settle" % (name, how), settled, 120,
                     on_timeout=lambda: print(name, how, "windows:", sorted(x.windows().values()),
                                              "boxes answered:", sorted(answered.values())))
    print(name, how, "windows:", sorted(shown.values()), "boxes answered:", sorted(answered.values()))
    if any(n.endswith(" error") for n in shown.values()):
        failures.append("%s %s: the error report window showed" % (name, how))
    if len(answered) != messages:
        failures.append("%s %s: %d boxes shown, %d expected: %s" % (name, how, len(answered), messages,
                                                                  sorted(answered.values())))
    if not answered:
        x.shot(bin_dir, how + "_" + name)
    if how == "cmdline":
        # The replay window shows after "Go".
        x.start_replay()
    replay = wait_for("the replay window", x.replay, 120)
    if frames:
        wait_for("the heat's name in the replay window's title", lambda: os.path.basename(heat) in x.windows().get(
            replay, ""), 60, on_timeout=lambda: print(name, how, "windows:", sorted(x.windows().values())))
    if any(n.endswith(" error") for n in x.windows().values()):
        failures.append("%s %s: the error report window showed after the message" % (name, how))
    # The whole outer frame, title bar included, must come to lie on the
    # screen once the window has taken the heat's size (xdotool's place of a
    # reparented window counts the title bar twice: the frame is read).
    left, top, width, height = whole_on_screen(x, replay, "%s %s: the replay window" % (name, how))
    print(name, how, "replay window", left, top, width, height)
    if width < 300 or height < 200:
        failures.append("%s %s: the replay window shrank to %dx%d" % (name, how, width, height))
    if how == "cmdline":
        # View recordings opens the results window docked beside the replay
        # window: its whole frame too.
        results = wait_for("the results window", lambda: next(
            (w for w, n in x.windows().items() if n == "Tidewick Results"), None), 60,
            on_timeout=lambda: print(name, how, "windows:", sorted(x.windows().values())))
        print(name, how, "results window", *whole_on_screen(x, results, "%s %s: the results window" % (name, how)))
    x.shot(bin_dir, how + "_" + name + "_after")
    return failures, replay


def open_box(x, replay):
    x.run("windowfocus", "--sync", replay)
    x.run("key", "ctrl+o")
    box = wait_for("the open box", lambda: [w for w, n in x.windows().items() if n == "Open"], 60)[0]
    x.run("windowfocus", "--sync", box)
    return box


def attach_at_end(x, bin_dir, source_dir, name, how, replay, heat, frames, last_damaged):
    """End, then 1: lane 1 holds the last whole frame's time, or none when it
    is damaged. The keys are handled in order: the header's bytes show the
    time once it is stored; with none to store, the open box that Ctrl+O
    brings after them shows the keys were handled."""
    x.run("windowfocus", "--sync", replay)
    x.run("key", "End")
    x.run("key", "1")

    def stored():
        try:
            return lane_time(source_dir, heat, 1)
        except (subprocess.CalledProcessError, IndexError, ValueError):
            return None  # the header is being written

    if last_damaged:
        box = open_box(x, replay)
        value = stored()
        x.run("key", "Escape")
        wait_for("the open box to close", lambda: box not in x.windows(), 60)
    else:
        expected = 40 * frames + 20
        value = wait_for("lane 1's time in the header", lambda: stored() == expected and expected, 60,
                         on_timeout=lambda: print(name, how, "lane 1 holds", stored(), "expected", expected))
    x.shot(bin_dir, how + "_" + name + "_end")
    print(name, how, "lane 1 after End, 1:", value)
    if last_damaged and value is not None and 0 < value < 999999999:
        return ["%s %s: a time (%d) was taken from a damaged frame" % (name, how, value)]
    return []


def run_case(x, bin_dir, source_dir, name, heat, good, messages, frames, last_damaged):
    failures, replay = check_open(x, bin_dir, name, "cmdline", heat, messages, frames)
    if frames:
        failures += attach_at_end(x, bin_dir, source_dir, name, "cmdline", replay, heat, frames, last_damaged)
    # From the open box, after a whole heat.
    for path, boxes_expected in ((good, 0), (heat, messages)):
        open_box(x, replay)
        x.run("type", "--delay", "5", path)
        x.run("key", "Return")
        if path == good:
            wait_for("the whole heat in the replay window's title",
                     lambda: os.path.basename(good) in x.windows().get(replay, ""), 60)
            continue
        more, replay = check_open(x, bin_dir, name, "dialog", heat, boxes_expected, frames)
        failures += more
    return failures


if __name__ == "__main__":
    sys.exit(main())
