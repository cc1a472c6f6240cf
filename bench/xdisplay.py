"""A display of the benchmark's own for the program's window: Xvfb on a number it picks itself,
with the trayer tray host docked at its bottom edge, driven from outside as a user would, by
xdotool's key presses and clicks. Both processes are ended by their pids."""
import os
import shutil
import subprocess
import time

TOOLS = ("Xvfb", "trayer", "xdotool")


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class Display:
    def __init__(self):
        self.server = self.tray = None
        self.name = None

    def start(self):
        """False when the server or its tray did not come up."""
        reader, writer = os.pipe()
        # The screen is larger than the window, so that nothing of it lies under the tray.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(writer,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        number = b""
        with os.fdopen(reader, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            return False
        self.name = ":" + number.strip().decode()
        self.tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                      "--width", "120", "--height", "28", "--SetDockType", "true"],
                                     env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The program looks for the tray only once, at its start.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.tray.poll() is None:
            if self.run("search", "--classname", "^trayer$"):
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        for proc in (self.tray, self.server):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def env(self, base=None):
        return dict(base if base is not None else os.environ, DISPLAY=self.name)

    def run(self, *args):
        """xdotool's standard output, bounded in time."""
        try:
            done = subprocess.run(["xdotool", *args], env=self.env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, timeout=30)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout

    def windows(self, title_regex):
        return self.run("search", "--onlyvisible", "--name", title_regex).split()

    def wait_for_window(self, title_regex, limit=60):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            found = self.windows(title_regex)
            if found:
                return found[0]
            time.sleep(0.2)
        return None

    def wait_window_gone(self, title_regex, limit=30):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not self.windows(title_regex):
                return True
            time.sleep(0.2)
        return False

    def title(self, window):
        return self.run("getwindowname", window).rstrip("\r\n")

    def wait_for_title(self, window, accept, limit=10):
        """The window's title once accept(title) holds, else the last one seen."""
        deadline = time.monotonic() + limit
        title = self.title(window)
        while not accept(title) and time.monotonic() < deadline:
            time.sleep(0.1)
            title = self.title(window)
        return title

    def keys(self, window, *keys):
        # No window manager gives the focus: the window takes it as a click would give it.
        self.run("windowfocus", "--sync", window)
        self.run("key", "--delay", "100", "--clearmodifiers", *keys)

    def geometry(self, window):
        """(x, y, width, height) from "Position: X,Y (screen: 0)" and "Geometry: WxH"."""
        x = y = width = height = 0
        for line in self.run("getwindowgeometry", window).splitlines():
            line = line.strip()
            if line.startswith("Position:"):
                x, y = (int(v) for v in line.split()[1].split(","))
            elif line.startswith("Geometry:"):
                width, height = (int(v) for v in line.split()[1].split("x"))
        return x, y, width, height

    def tray_icon(self, classname):
        """The window of the program's icon: the one of the program inside the tray's panel (the
        tray host's largest window)."""
        panels = [self.geometry(w) for w in self.run("search", "--class", "^trayer$").split()]
        if not panels:
            return None
        px, py, pw, ph = max(panels, key=lambda g: g[2] * g[3])
        for window in self.run("search", "--classname", classname).split():
            x, y, width, height = self.geometry(window)
            cx, cy = x + width // 2, y + height // 2
            if width > 4 and px <= cx < px + pw and py <= cy < py + ph:
                return window, width, height
        return None

    def click_tray_icon(self, classname, limit=30):
        """False when the program's icon never came to the tray."""
        deadline = time.monotonic() + limit
        icon = self.tray_icon(classname)
        while icon is None and time.monotonic() < deadline:
            time.sleep(0.2)
            icon = self.tray_icon(classname)
        if icon is None:
            return False
        window, width, height = icon
        # A user's pause: two clicks within the double-click time would be one double click.
        time.sleep(1.5)
        self.run("mousemove", "--window", window, str(width // 2), str(height // 2), "click", "1")
        return True
