#!/usr/bin/env python3
"""The race day on a real X display, from the camera to the printed results.

x_race_day_road.py BIN_DIR SOURCE_DIR

Starts Xvfb and the program as the run command does (xcb, the capture
library registered, the synthetic camera of the README), and drives it with
xdotool as an operator would:

  1. start-up window: "Go" for capture; no source yet, so the source
     selection window: enumerate, pick the synthetic camera, "Select Done";
     Form > Exit, OK (the program asks to be started again);
  2. start-up window again: "Go"; the capture window runs the camera;
  3. Form > "Video preview": 6 lanes on the up-down, Reset lane positions,
     Reset Goal line, one goal-line end and one mark dragged, Save options,
     Close;
  4. Heat A: heat ID, New file, Start, Capture held (past the camera's
     first seconds, in which its rate is measured), Finish;
  5. Form > "View last Finished heat": the replay and results windows;
  6. the slider clicked, lanes 1-4 by digit keys, lane 5 by F + click on its
     mark, lane 6 DNF and lane 4 DSQ from the right-click result menu;
  7. results: CSV export, XML export, print to PDF; Form > Exit, OK.

The camera sends 60 frames a second: the heat is stored not interlaced, with
the camera's rate, and every time shown (the replay's trace of each step),
stored, exported and printed must be its record's own capture time from the
start (check_qf3.py reads the records) on the heat's own grid of 1000 / its
stored rate ms a frame. The check takes the records' times as they are
stored: it holds whether or not they lie on the camera's grid.

Every window the road opens, message boxes included, must have its whole
frame, openbox's title bar included, on the screen. The heat file's header
is read with Python's XML parser (goal line, lanes,
results), the CSV with Python's csv module, the XML with its XML parser, the
PDF with pdftotext. A picture of the screen at each step goes to
build/test-output/race_day_*.png. Exit code 77 (skipped) without Xvfb or
xdotool.

Controls are found at their places in the windows' own pixels (a window's
layout is fixed in twips, 15 to the pixel, below its menu bar); menus are
opened by a click on their title and walked with the arrow keys.
"""
import csv
import io
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_display import TraceListener, dump_display, frame_of, program_env, register_capture_library, start_xvfb, \
    wait_for  # noqa: E402
import xml.etree.ElementTree as ET

SKIP = 77
SYNTHETIC = "video|Synthetic HDMI|Test pattern|/synthetic/0||RGB24 1920x1080@60"
SCREEN = (1920, 1080)


class Road:
    def __init__(self, bin_dir, source_dir):
        self.bin_dir, self.source_dir = bin_dir, source_dir
        self.work = tempfile.mkdtemp(prefix="tidewick-raceday-")
        self.heats = os.path.join(self.work, "heats")
        self.export = os.path.join(self.work, "export")
        self.pdf = os.path.join(self.work, "results.pdf")
        os.makedirs(self.heats)
        os.makedirs(self.export)
        self.shots = os.path.join(bin_dir, "..", "test-output")
        os.makedirs(self.shots, exist_ok=True)
        self.step = 0
        self.program = None
        self.off_screen = []
        env = program_env(self.work, TIDEWICK_REGISTRY=os.path.join(self.work, "registry.txt"),
                          TIDEWICK_SYNTHETIC_DEVICES=SYNTHETIC, TIDEWICK_PRINTER_PDF=self.pdf)
        os.chmod(self.work, 0o700)
        self.env = env
        self.trace = TraceListener(self.work)
        self.log = os.path.join(self.work, "program.log")
        # A station set up before: its folders and event name are known; the
        # camera is not chosen yet.
        with open(os.path.join(self.work, "Tidewick_HDMI.ini"), "w", newline="") as ini:
            ini.write("[Canoe]\r\nsave_folder1=%s\r\nexport_folder=%s\r\nevent_name=Regatta\r\n"
                      % (self.heats, self.export))

    # ---- the display and the program ----

    def x(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def windows(self, name):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                           capture_output=True, text=True)
        return r.stdout.split() if r.returncode == 0 else []

    def wait_for(self, what, test, seconds=40):
        return wait_for(what, test, seconds, on_timeout=self.timed_out)

    def timed_out(self):
        self.shot("timed_out")
        dump_display(self.env, self.trace)
        if os.path.exists(self.log):
            print("---- the program's output")
            print(open(self.log, errors="replace").read()[-6000:])

    def window(self, name, seconds=40):
        """The window once shown and placed: openbox has framed it and the
        program has stopped moving it (the clicks of the road are given at
        places in the window)."""
        w = self.wait_for("the window " + name, lambda: self.windows(name)[:1], seconds)[0]
        self.whole_on_screen(name, w)
        return w

    def settled_frame(self, w):
        """The window's frame once openbox has drawn it and it holds still:
        the same in two readings in a row."""
        last = [None]

        def same():
            frame = frame_of(w, self.env)
            still = frame is not None and frame == last[0]
            last[0] = frame
            return frame if still else None

        return self.wait_for("the frame of window %s to settle" % w, same)

    def menus(self):
        """The program's menus open now (their pop-up windows: also a tooltip
        while it shows)."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "Tidewick_HDMI"], env=self.env,
                           capture_output=True, text=True)
        found = []
        for w in r.stdout.split():
            info = subprocess.run(["xwininfo", "-id", w], env=self.env, capture_output=True, text=True).stdout
            # A pop-up goes past the window manager; the program's other
            # windows, boxes included, are framed by it.
            if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
                found.append(w)
        return found

    def traced(self, text):
        """How many lines of the program's trace hold text so far."""
        return self.trace.count(text)

    def wait_traced(self, text, before, seconds=40):
        """Waits for a line holding text beyond the before there were and
        returns the first of them."""
        self.wait_for("the trace line " + text, lambda: self.traced(text) > before, seconds)
        return self.trace.nth(text, before)

    def shown_at(self, attach_line):
        """The field a time was attached to, by its trace line, and the time
        the replay showed with that field when it last drew it."""
        field = int(re.search(r"field = (\d+)", attach_line).group(1))
        lines = [self.trace.nth("field shown = ", n) for n in range(self.traced("field shown = "))]
        drawn = [shown_field(line) for line in lines if shown_field(line)[0] == field]
        if not drawn:
            raise SystemExit("a time went to field %d, which was never shown" % field)
        return drawn[-1]

    def inside_height(self, w):
        """The height of the window's inside (without openbox's frame)."""
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], env=self.env, capture_output=True,
                             text=True, check=True).stdout
        return int(re.search(r"HEIGHT=(\d+)", out).group(1))

    def whole_on_screen(self, name, w):
        """Every window opens with its whole frame, title bar included, on
        the screen; the frame is taken once openbox has drawn it and it holds
        still."""
        frame = self.settled_frame(w)
        x, y, width, height = frame
        if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
            self.shot("off_screen")
            self.off_screen.append("%s: frame %s on a %dx%d screen" % (name, frame, *SCREEN))

    def gone(self, name, seconds=20):
        self.wait_for("the window " + name + " to go", lambda: not self.windows(name), seconds)

    def shot(self, name):
        self.step += 1
        path = os.path.join(self.shots, "race_day_%02d_%s.png" % (self.step, name))
        subprocess.run(["import", "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self):
        with open(self.log, "a") as log:
            self.program = subprocess.Popen([os.path.join(self.bin_dir, "Tidewick_HDMI")], env=self.env,
                                            stdout=log, stderr=subprocess.STDOUT)

    def ended(self, seconds=30):
        self.wait_for("the program to end", lambda: self.program.poll() is not None, seconds)
        self.program = None

    # ---- the operator's hand ----

    def click(self, win, x, y, button="1"):
        # The program takes the clicks and keys in the order they were given:
        # a step waits only for what must be there before its input (a
        # window, a menu, a box) or for what its input has done.
        self.x("mousemove", "--window", win, str(x), str(y))
        self.x("click", button)

    def drag(self, win, points, grabbed):
        """Presses the left button at the first point on the live preview's
        picture, moves through the others and lets go at the last, each step
        once the program has taken the one before (its trace says what the
        press grabbed, where each move put it and that the release came).
        Returns the place of the last move's trace line."""
        self.x("mousemove", "--sync", "--window", win, str(points[0][0]), str(points[0][1]))
        before = self.traced("Picture_preview_MouseDown")
        self.x("mousedown", "1")
        down = self.wait_traced("Picture_preview_MouseDown", before)
        if grabbed not in down:
            self.x("mouseup", "1")
            raise SystemExit("the press at %s grabbed not %s: %s" % (points[0], grabbed, down))
        moved = None
        for px, py in points[1:]:
            before = self.traced("Picture_preview_MouseMove")
            self.x("mousemove", "--sync", "--window", win, str(px), str(py))
            moved = self.wait_traced("Picture_preview_MouseMove", before)
        before = self.traced("Picture_preview_MouseUp")
        self.x("mouseup", "1")
        self.wait_traced("Picture_preview_MouseUp", before)
        return moved

    def result_menu(self, replay, x, y, lane):
        """Right-clicks lane's mark on the replay picture, once the program
        says the click hit that mark (its result menu is then opening)."""
        before = self.traced("Picture_large_MouseDown")
        self.click(replay, x, y, button="3")
        hit = self.wait_traced("Picture_large_MouseDown", before)
        if "button = 2, lane = %d" % lane not in hit:
            raise SystemExit("the right-click at %d, %d hit not lane %d's mark: %s" % (x, y, lane, hit))
        self.wait_for("the result menu", self.menus)

    def step_on(self, keys):
        """Steps the replay by the arrow keys, each once the field before it
        is shown (a key that comes while a field is drawn moves the slider
        without showing its field, and a time would go to the field shown).
        Returns the field now shown and the time shown with it. (Attaching a
        time shows its field again: those lines name the field the key
        leaves.)"""
        shown = None
        for key in keys:
            before = self.traced("field shown = ")
            was = shown_field(self.trace.nth("field shown = ", before - 1))[0] if before else None

            def moved():
                n = before
                while (line := self.trace.nth("field shown = ", n)) is not None:
                    if shown_field(line)[0] != was:
                        return line
                    n += 1
                return None

            self.x("key", key)
            shown = self.wait_for("the field after " + key, moved)
        return shown_field(shown)

    def menu(self, win, downs):
        """Opens the window's first menu ("Form") and takes its item number downs."""
        self.click(win, 15, 9)
        self.pick(downs)

    def pick(self, downs):
        """Takes item number downs of the menu being opened, once it is open."""
        self.wait_for("a menu", self.menus)
        self.x("key", *(["Down"] * downs), "Return")
        self.wait_for("the menu to close", lambda: not self.menus())

    def answer(self, title, ok):
        """Answers the program's OK/Cancel question with that title; its default is Cancel."""
        box = self.window("^" + title + "$")
        self.x("windowfocus", "--sync", box)
        if ok:
            self.x("key", "Tab", "space")
        else:
            self.x("key", "Return")
        self.wait_for("the box " + title + " to go", lambda: box not in self.windows("^" + title + "$"))

    # ---- what the files say ----

    def header(self, path):
        data = open(path, "rb").read()
        length = struct.unpack_from("<i", data, 8)[0]
        return ET.fromstring(data[12:12 + length].decode("latin-1"))

    @staticmethod
    def field(root, name):
        node = root.find(".//" + name)
        return node.text.strip() if node is not None and node.text else ""

    def times_are_the_records(self, heat, shown, rows, competitors, printed):
        """Each time shown, stored, exported and printed is its record's own
        capture time from the start, on the heat's own grid: frames of 1000 /
        the heat's stored rate ms (16.67 for the 60 frames/s camera, whose
        heat is stored not interlaced; the record's time taken to the nearest
        frame of that grid, halves to the even one), that frame's time
        rounded once to the nearest hundredth. A heat without a usable
        rate is timed as every heat was before rates were kept: 20 ms a
        frame, or 40 ms frames whose second field comes 20 ms later for an
        interlaced heat (what the station marks a heat made on a machine too
        busy for the camera to keep above 45 frames a second)."""
        start_pc, start_events, interlaced, records = records_of(self, heat)
        root = self.header(heat)
        rate = self.field(root, "RGB_fps")
        print("heat stored interlaced=%s, camera's rate %s frames/s" % (interlaced, rate))
        period = frame_period(rate) or (20 if interlaced == "False" else 40)
        second_field = period / 2 if interlaced == "True" else 0
        try:
            fps = float(rate)
        except ValueError:
            fps = 0
        # The rate as measured: a progressive camera's, whatever a loaded
        # machine made of its frames' arrival.
        if not 45 < fps <= 75:
            return fail("the heat of the 60 frames/s camera is stored with the rate %r" % rate)
        lanes = {int(l.get("id")): (int(l.find("heat_time_mill").text), int(l.find("goal_field").text))
                 for h in root.iter("heat_record") if h.get("id") == "1" for l in h.iter("lane_record")}
        expected = {}
        for lane in (1, 2, 3, 5):
            stored, goal = lanes[lane]
            mill, events = records[(goal + 1) // 2]
            frames = round((mill - start_pc) / period)
            exact = frames * period + (second_field if goal % 2 == 0 else 0)
            own = 10 * round(exact / 10)
            print("lane %d: field %d, record %d, capture %d ms from the start (frame %d of the grid), %d events: "
                  "stored %d, shown %s" % (lane, goal, (goal + 1) // 2, mill - start_pc, frames,
                                            events - start_events, stored, shown[lane]))
            if abs(exact - (mill - start_pc)) > period / 2 + 1:
                return fail("lane %d: the grid time %g is not the record's %d" % (lane, exact, mill - start_pc))
            if shown[lane][0] != goal:
                return fail("lane %d stored field %d, field %d was shown" % (lane, goal, shown[lane][0]))
            if stored != own:
                return fail("lane %d stored %d ms, its record says %d" % (lane, stored, own))
            if shown[lane][1] != time_text(own):
                return fail("lane %d: %s shown, its record says %s" % (lane, shown[lane][1], time_text(own)))
            expected[str(lane)] = time_text(own)
        for place, lane, shown in [(row[0], row[1], row[2]) for row in rows[1:5]]:
            if shown != expected[lane]:
                return fail("CSV lane %s: %s, its record says %s" % (lane, shown, expected[lane]))
        for lane, elapsed, _ in competitors[:4]:
            if elapsed != expected[lane]:
                return fail("XML lane %s: %s, its record says %s" % (lane, elapsed, expected[lane]))
        for lane, shown in expected.items():
            if shown not in printed:
                return fail("the printed page lacks lane %s's %s" % (lane, shown))
        return 0

    def lane_results(self, path):
        """Each lane's stored time (0 for every lane while the header is
        being written)."""
        try:
            root = self.header(path)
        except (ET.ParseError, struct.error, UnicodeDecodeError):
            return {lane: 0 for lane in range(1, 17)}
        heat = [h for h in root.iter("heat_record") if h.get("id") == "1"][0]
        return {int(l.get("id")): int(l.find("heat_time_mill").text) for l in heat.iter("lane_record")}


def shown_field(line):
    """The field and the time a step's trace line says were shown."""
    m = re.search(r"field shown = \s*(\d+)\s*, time shown = (.*)$", line)
    if not m:
        raise SystemExit("the step's trace names no field and time: " + line)
    return int(m.group(1)), m.group(2).strip()


def fail(message):
    print("FAIL:", message)
    return 1


def time_text(ms):
    """An elapsed time as the station shows it: [h:]mm:ss,hh, the
    milliseconds to the nearest hundredth (halves to even) carried on."""
    hundredths = round(ms / 10)
    hours, rest = divmod(hundredths, 360000)
    minutes, rest = divmod(rest, 6000)
    seconds, rest = divmod(rest, 100)
    return ("%d:" % hours if hours else "") + "%02d:%02d,%02d" % (minutes, seconds, rest)


def frame_period(rate):
    """The frame period of a heat of this stored rate, as the replay takes
    it for a camera that keeps the computer's time: 1000 / rate; the 1000/1001
    family's own rates (those of 24 and 30 frames/s and their multiples,
    written to the hundredth: 59.94) that family's period; None for no
    usable rate."""
    try:
        fps = float(rate)
    except ValueError:
        return None
    if not 0 < fps <= 1000:
        return None
    family = round(fps * 1.001)
    if fps != round(fps) and family > 0 and (family % 24 == 0 or family % 30 == 0):
        exact = family / 1.001
        if abs(fps - exact) < 1e-6 or abs(fps - round(exact, 2)) < 1e-4:
            return 1001.0 / family
    return 1000.0 / fps


def records_in(path):
    """How many whole records the heat file holds so far (its first record's
    slot descriptor gives their size)."""
    try:
        with open(path, "rb") as f:
            f.seek(32016)
            head = f.read(52)
            size = os.fstat(f.fileno()).st_size
    except OSError:
        return 0
    if len(head) < 52 or head[:4] != b"RGBS":
        return 0
    slot = struct.unpack_from("<i", head, 44)[0]
    return (size - 32016) // (slot + 56) if slot > 0 else 0


def records_of(road, heat):
    """The heat's start and its records' capture times and event counts, read by check_qf3.py."""
    out = subprocess.run([sys.executable, os.path.join(road.source_dir, "tests", "videofile", "check_qf3.py"),
                          heat, "--times", "1"], capture_output=True, text=True).stdout
    start = re.search(r"start_pc=(-?\d+) start_local=(-?\d+) start_events=(-?\d+)", out)
    interlaced = re.search(r"interlaced=(\w+)", out)
    times = {int(n): (int(mill), int(events))
             for n, mill, events in re.findall(r"time (\d+) mill=(-?\d+) local=-?\d+ events=(-?\d+)", out)}
    if not start or not interlaced or not times:
        raise RuntimeError("check_qf3.py read no records:\n" + out)
    return int(start.group(1)), int(start.group(3)), interlaced.group(1), times


def run(road):
    r = road
    xvfb = start_xvfb(r.env, "%dx%d" % SCREEN)
    try:
        register_capture_library(r.bin_dir, r.env, r.work)

        # 1. The first start: the camera is chosen.
        r.start()
        startup = r.window("^Tidewick Startup$", 90)
        r.shot("startup")
        r.click(startup, 112, 208)  # "Go", "Capture files" chosen
        select = r.window("^Select HDMI Video Source$")
        message = r.window("^Tidewick_HDMI$")
        r.shot("select_source_asked")
        r.x("windowfocus", "--sync", message)
        r.x("key", "Return")
        r.gone("^Tidewick_HDMI$")
        r.click(select, 570, 43)  # "Enumerate Video sources"
        r.click(select, 118, 53)  # the first row: the synthetic camera, format 0
        r.shot("source_selected")
        r.click(select, 570, 79)  # "Select Done"
        r.gone("^Select HDMI Video Source$")
        ini = open(os.path.join(r.work, "Tidewick_HDMI.ini"), encoding="latin-1").read()
        if "friendlyname=Synthetic HDMI" not in ini:
            return fail("the chosen source is not stored:\n" + ini)
        r.menu(startup, 2)  # Form > Exit
        r.answer("Tidewick Exit", ok=True)
        r.ended()

        # 2. The race day: capture.
        started = r.traced("Start_Camera, end")
        r.start()
        startup = r.window("^Tidewick Startup$", 90)
        r.click(startup, 112, 208)
        capture = r.window("^Tidewick Capture multi-file$", 60)
        r.wait_traced("Start_Camera, end", started, 60)
        r.shot("capture_window")

        # 3. The live preview: 6 lanes, the marks and the goal line placed.
        r.menu(capture, 1)  # Form > Video preview
        preview = r.window("^Tidewick Live Preview")
        for _ in range(5):
            r.click(preview, 551, 200)  # the up-down's upper arrow: 1 -> 6 lanes
        r.menu(preview, 2)  # Reset lane positions
        r.answer("Tidewick Exit", ok=True)
        r.menu(preview, 3)  # Reset Goal line
        r.answer("Tidewick Exit", ok=True)
        # Mark 6 (at 130, 130 in the frame, shown at 0.98 below the menu bar)
        # down the picture, the goal line's upper end (220, 108) to the left.
        print("mark 6:", r.drag(preview, [(127, 147), (127, 300), (127, 450), (127, 600)], "lane = 6,"))
        print("goal line:", r.drag(preview, [(216, 126), (210, 126), (200, 126)], "goal line end = 1"))
        r.shot("live_preview")
        r.click(preview, 531, 373)  # "Save options"
        ini_path = os.path.join(r.work, "Tidewick_HDMI.ini")
        # The up-down wrote Lane_num already; "Save options" writes the goal
        # line and then the lanes' places.
        r.wait_for("the saved goal line and lanes",
                   lambda: re.search(r"^Lanes=\d+", open(ini_path, encoding="latin-1").read(), re.M))
        saved = open(ini_path, encoding="latin-1").read()
        if "Lane_num=6" not in saved:
            return fail("not 6 lanes saved:\n" + saved)
        goal = re.search(r"Goalline=(\d+),(\d+),(\d+),(\d+)", saved)
        if not goal:
            return fail("no goal line saved:\n" + saved)
        goal = [int(v) for v in goal.groups()]
        r.click(preview, 531, 88)  # "Close"
        r.gone("^Tidewick Live Preview")

        # 4. Heat A: new file, start, capture held, finish.
        r.click(capture, 191, 55)
        r.x("type", "H7")
        r.click(capture, 79, 289)  # "New file"
        heat = r.wait_for("the heat file", lambda: [os.path.join(r.heats, f) for f in os.listdir(r.heats)
                                                    if f.endswith(".qf3")])[0]
        r.click(capture, 215, 289)  # "Start"
        r.x("mousemove", "--window", capture, "148", "392", "mousedown", "1")
        # The camera's rate is measured over its frames 31 to 131 of the run.
        r.wait_for("200 frames in the heat", lambda: records_in(heat) >= 200, 60)
        r.shot("capturing")
        finished = r.traced("Command_Finish_Click")
        r.x("mouseup", "1")
        r.click(capture, 215, 324)  # "Finish"
        r.wait_traced("Command_Finish_Click", finished)
        r.shot("finished")

        # 5. Form > "View last Finished heat".
        r.menu(capture, 4)
        replay = r.window("^Tidewick Video Replay RegattaHeatH7")
        results = r.window("^Tidewick Results$")
        if r.windows("^Tidewick Capture multi-file$"):
            return fail("the capture window stays shown")
        r.shot("replay_of_the_heat")
        root = r.header(heat)
        stored_goal = [int(r.field(root, n)) for n in ("goal_x_1", "goal_y_1", "goal_x_2", "goal_y_2")]
        if stored_goal != goal:
            return fail("the heat's goal line %s is not the preview's %s" % (stored_goal, goal))
        if r.field(root, "num_lanes") != "6" or r.field(root, "b_lanes_visible") != "True":
            return fail("the heat's lanes: %s, shown %s" % (r.field(root, "num_lanes"),
                                                          r.field(root, "b_lanes_visible")))
        marks = [(int(r.field(root, "lane_x_%d" % i)), int(r.field(root, "lane_y_%d" % i))) for i in range(1, 7)]
        if marks[:5] != [(30 + 20 * i, 30 + 20 * i) for i in range(5)] or marks[5][1] < 400:
            return fail("the heat's lane marks %s are not the preview's" % marks)

        # 6. Times: lanes 1-4 by digits, lane 5 by F + click, lane 6 DNF, lane 4 DSQ.
        r.x("windowfocus", "--sync", replay)
        r.click(replay, 458, 54)  # the slider's handle
        # Past the start first: the camera's frames reach the program late
        # on a loaded machine, so the first ones the Capture press took can
        # be frames the camera took before the start contact, shown with
        # times before it.
        field, time = r.step_on(["Right"])
        while time.startswith("-"):
            if field > 100:
                return fail("field %d is still shown before the start (%s)" % (field, time))
            field, time = r.step_on(["Right"])
        shown = {}
        for lane in "1234":
            # Two fields on, then the lane's digit; its time in the heat file
            # before the next steps (a step is dropped while one is drawn).
            # What was shown is read for the field the time went to: the
            # slider's click can step it once more behind the keys' backs.
            r.step_on(["Right", "Right"])
            attached = r.traced("Attach_Time, lane = %s," % lane)
            r.x("key", lane)
            shown[int(lane)] = r.shown_at(r.wait_traced("Attach_Time, lane = %s," % lane, attached))
            r.wait_for("lane %s timed" % lane, lambda: r.lane_results(heat)[int(lane)] > 0)
        r.step_on(["Right", "Right"])
        # The picture fills the window's height below its 20-pixel menu bar:
        # 1080 frame rows shown in what the screen leaves under openbox's
        # title bar. Lane 5's mark at (110, 110) in the frame.
        zoom = (r.inside_height(replay) - 20) / 1080
        x5, y5 = round(110 * zoom), round(110 * zoom) + 20
        pressed, attached = r.traced("Picture_large_MouseDown"), r.traced("Attach_Time, lane = 5,")
        r.x("mousemove", "--window", replay, str(x5), str(y5), "keydown", "f", "click", "1", "keyup", "f")
        hit = r.wait_traced("Picture_large_MouseDown", pressed)
        if "button = 1, lane = 5" not in hit:
            return fail("the F + click at %d, %d: %s" % (x5, y5, hit))
        line = r.wait_traced("Attach_Time, lane = 5,", attached)
        print(line)
        shown[5] = r.shown_at(line)
        r.wait_for("five timed lanes", lambda: sum(1 for l in range(1, 6) if r.lane_results(heat)[l] > 0) == 5)
        r.shot("five_lanes_timed")
        # Lane 6's mark, dragged down the picture in the preview: right-click,
        # "Did not finish".
        y6 = round(marks[5][1] * zoom) + 20
        r.result_menu(replay, round(marks[5][0] * zoom), y6, 6)
        r.shot("result_menu")
        r.pick(3)
        r.result_menu(replay, round(90 * zoom), round(90 * zoom) + 20, 4)  # lane 4's mark: "Disqualified"
        r.pick(2)
        override = r.window("^Tidewick_HDMI$")
        r.x("windowfocus", "--sync", override)
        r.x("key", "Return")  # "Override existing result?" OK
        codes = {4: 100000001, 6: 100000003}  # disqualified, did not finish
        lanes = r.wait_for("the codes", lambda: (lambda v: v if all(v[l] == c for l, c in codes.items()) else None)(
            r.lane_results(heat)))
        r.shot("ranked")

        # 7. Exports and the printed results.
        r.click(results, 54, 538)  # "Export", CSV chosen
        csv_path = os.path.join(r.export, "TW_Result_HeatH7.csv")
        r.wait_for("the CSV export", lambda: os.path.exists(csv_path))
        r.shot("exported_csv")
        r.click(results, 152, 427)  # the export message's OK
        r.click(results, 206, 545)  # "XML"
        r.click(results, 54, 538)
        xml_path = os.path.join(r.export, "TW_Result_HeatH7.xml")
        r.wait_for("the XML export", lambda: os.path.exists(xml_path))
        r.click(results, 152, 427)
        r.click(results, 123, 686)  # Printer "PDF"
        r.menu(results, 1)  # Form > Print results
        r.wait_for("the printed page", lambda: os.path.exists(r.pdf) and os.path.getsize(r.pdf) > 1000)
        r.shot("printed")
        r.menu(results, 7)  # Form > Exit
        r.answer("Tidewick Exit", ok=True)
        r.ended()
        r.shot("ended")

        if r.off_screen:
            return fail("windows not whole on the screen:\n" + "\n".join(r.off_screen))

        # What left the program, read by outside readers.
        raw = open(csv_path, "rb").read()
        rows = list(csv.reader(io.StringIO(raw.decode("cp1252"), newline=""), delimiter=";"))
        print("CSV:", rows)
        ranked = [(row[0], row[1], row[2]) for row in rows[1:7]]
        if rows[0][:2] != ["Regatta", "H7"] or not re.fullmatch(r"\d{1,2}:\d\d:\d\d", rows[0][3]):
            return fail("CSV head %s" % rows[0])
        if [lane for _, lane, _ in ranked[:4]] != sorted([lane for _, lane, _ in ranked[:4]],
                                                          key=lambda l: lanes[int(l)]) \
                or sorted(lane for _, lane, _ in ranked[:4]) != ["1", "2", "3", "5"] \
                or ranked[4][1:] != ("4", "DSQ") or ranked[5][1:] != ("6", "DNF") or rows[7] != ["end"]:
            return fail("CSV ranking %s" % ranked)
        tree = ET.parse(xml_path).getroot()
        competitors = [(c.get("nbr"), c.findtext("elapsed_time"), c.findtext("place")) for c in tree.iter("competitor")]
        print("XML:", competitors)
        if [c[0] for c in competitors] != [row[1] for row in ranked] or tree.find(".//heat").get("id") != "H7":
            return fail("XML results %s" % competitors)
        text = subprocess.run(["pdftotext", "-layout", r.pdf, "-"], capture_output=True, text=True,
                              check=True).stdout
        print(text)
        for needed in ("Results for Heat: H7", "Disqualified", "Did not finish", "Regatta"):
            if needed not in text:
                return fail("the printed page lacks " + needed)
        return r.times_are_the_records(heat, shown, rows, competitors, text)
    finally:
        if r.program:
            r.program.send_signal(signal.SIGTERM)
            try:
                r.program.wait(10)
            except subprocess.TimeoutExpired:
                r.program.kill()
        xvfb.terminate()
        xvfb.wait(10)


def main():
    bin_dir, source_dir = sys.argv[1], sys.argv[2]
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("Xvfb or xdotool missing")
        return SKIP
    road = Road(bin_dir, source_dir)
    try:
        return run(road)
    finally:
        with open(os.path.join(road.shots, "race_day_trace.txt"), "w") as kept:
            kept.write("\n".join(road.trace.tail(100000)) + "\n")
        shutil.rmtree(road.work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
