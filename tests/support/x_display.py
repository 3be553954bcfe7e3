"""What the tests on a real X display share: waiting for something to
appear, the environment the program runs in there (its folders in one
work folder, the xcb platform chosen by the caller, no development mode),
and the desktop the operator has: Xvfb with openbox managing its windows.

Run as a program it is the wrapper of the test programs on a real X
display: python3 x_display.py --screen 1280x1024 COMMAND ARGS... starts a
display of that size of its own (start_server), runs the command with
openbox managing it (its process id in TIDEWICK_WINDOW_MANAGER_PID), or
none with --no-window-manager, and exits with the command's status; without
--screen it takes the display in DISPLAY. xvfb-run -a is no way to start many at once: two of its servers
chosen together may take one number, and the second test then drives the
first one's display."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def wait_for(what, test, seconds=30, on_timeout=None):
    """Polls test() until it gives something true and returns it; ends the
    test when seconds pass (after on_timeout, e.g. a screenshot)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        time.sleep(0.2)
    if on_timeout:
        on_timeout()
    raise SystemExit("timed out waiting for " + what)


class TraceListener:
    """The trace viewer the program sends its trace to: a datagram socket in
    the runtime folder, bound before the program starts (it looks for the
    viewer once). Every line is kept, read as it comes."""

    def __init__(self, runtime_dir):
        self.path = os.path.join(runtime_dir, "vbAcceleratorVBTRACER_TRACEWIN")
        self.lines = []
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.sock.bind(self.path)
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            with self.lock:
                self.lines.append(data.decode("latin-1").rstrip("\t"))

    def seen(self, text):
        """The first line holding text, or None."""
        with self.lock:
            return next((line for line in self.lines if text in line), None)

    def nth(self, text, n):
        """Line number n (from 0) of those holding text, or None."""
        with self.lock:
            found = [line for line in self.lines if text in line]
        return found[n] if n < len(found) else None

    def count(self, text):
        with self.lock:
            return sum(1 for line in self.lines if text in line)

    def tail(self, n=80):
        with self.lock:
            return self.lines[-n:]


def dump_display(env, trace=None):
    """Prints what the display holds: the window tree, the windows openbox
    manages with their states and frames, the active one, and the tail of
    the program's trace (for a test that timed out)."""
    def out(*args):
        return subprocess.run(list(args), env=env, capture_output=True, text=True).stdout

    print("---- xwininfo -root -tree")
    print(out("xwininfo", "-root", "-tree"))
    root = out("xprop", "-root", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW")
    print("---- root:", root)
    for w in root.split("\n")[0].split("#")[-1].replace(",", " ").split():
        print("---- client", w)
        print(out("xprop", "-id", w, "WM_NAME", "WM_STATE", "_NET_WM_STATE", "_NET_FRAME_EXTENTS",
                  "WM_NORMAL_HINTS", "WM_TRANSIENT_FOR"))
        print(out("xwininfo", "-id", w, "-stats").strip())
    if trace is not None:
        print("---- the program's trace (last lines)")
        for line in trace.tail(120):
            print(line)


def program_env(work, **extra):
    """The environment for the program with its settings, logs and runtime
    folder in work."""
    env = dict(os.environ)
    for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "TIDEWICK_DEVELOPMENT"):
        env.pop(key, None)
    env.update(XDG_DATA_HOME=work, XDG_RUNTIME_DIR=work, XDG_CONFIG_HOME=work, HOME=work, **extra)
    return env


def register_capture_library(bin_dir, env, work):
    """As the run command does: the capture library registered, in the
    test's own registry file in work."""
    env["TIDEWICK_REGISTRY"] = os.path.join(work, "registry.txt")
    subprocess.run([os.path.join(bin_dir, "regsvr"), "/s", os.path.join(bin_dir, "OrvelCap5.so")], check=True,
                   env=env)


def frame_of(window, env):
    """The outer frame of a window as (x, y, width, height) on the screen:
    the window itself and the frame the window manager drew around it
    (None until it has framed the window)."""
    info = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True, text=True).stdout
    extents = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=env, capture_output=True,
                             text=True).stdout
    if "=" not in extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))

    def value(name):
        return int(info.split(name + ":")[1].split()[0])

    x, y = value("Absolute upper-left X"), value("Absolute upper-left Y")
    return x - left, y - top, value("Width") + left + right, value("Height") + top + bottom


def start_openbox(env):
    """Starts openbox on env's DISPLAY and waits until it manages windows
    (it runs its start-up command only once it has taken the screen).
    Returns its process; it ends by itself when the display goes."""
    ready = tempfile.NamedTemporaryFile(prefix="openbox-ready-", delete=False).name
    os.unlink(ready)
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + ready], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def started():
        if wm.poll() is not None:
            raise SystemExit("openbox ended with status %d" % wm.returncode)
        return os.path.exists(ready)

    wait_for("openbox to manage the display", started)
    os.unlink(ready)
    return wm


def start_xvfb(env, size):
    """Starts Xvfb of size ("1366x768") on a free display (start_server),
    starts openbox on it and points env at it with the xcb platform, as the
    run command starts the program. Returns the server's process."""
    xvfb = start_server(env, size)
    start_openbox(env)
    env["QT_QPA_PLATFORM"] = "xcb"
    return xvfb


def start_server(env, size):
    """Starts Xvfb of size ("1366x768") on a free display, waits until it
    answers and points env's DISPLAY at it. Returns the server's process.
    The server picks the display itself and names it once it listens: a
    number chosen here could be one another test (of this or another
    checkout) is starting a server on, and a test would then drive the
    other test's program.
    The server repeats no key (-r): on a loaded machine xdotool's press and
    release of one key can come further apart than the repeat delay, and a
    repeated arrow key stepped the replay a field past the one whose time
    the road then checked. The roads only tap keys."""
    ready, told = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(told), "-screen", "0", size + "x24", "-nolisten", "tcp", "-r"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(told,))
    os.close(told)
    with os.fdopen(ready) as f:
        number = f.readline().strip()
    if not number.isdigit():
        xvfb.kill()
        raise SystemExit("Xvfb named no display (status %s)" % xvfb.wait())
    env["DISPLAY"] = ":" + number
    return xvfb


if __name__ == "__main__":
    args = sys.argv[1:]
    size = None
    managed = True
    while args and args[0].startswith("--"):
        if args[0] == "--screen" and len(args) >= 2:
            size, args = args[1], args[2:]
        elif args[0] == "--no-window-manager":
            managed, args = False, args[1:]
        else:
            break
    if not args:
        raise SystemExit("usage: x_display.py [--screen WIDTHxHEIGHT] [--no-window-manager] COMMAND [ARGS...]")
    command_env = dict(os.environ)
    server = start_server(command_env, size) if size else None
    try:
        window_manager = start_openbox(command_env) if managed else None
        # A test may hold openbox back (SIGSTOP) to play a busy window manager.
        if window_manager:
            command_env["TIDEWICK_WINDOW_MANAGER_PID"] = str(window_manager.pid)
        try:
            status = subprocess.run(args, env=command_env).returncode
        finally:
            if window_manager:
                # A test that ended while holding openbox back leaves it stopped.
                window_manager.send_signal(signal.SIGCONT)
                window_manager.terminate()
                window_manager.wait()
    finally:
        if server:
            server.terminate()
            server.wait()
    sys.exit(status)
