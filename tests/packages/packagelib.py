"""What the package tests share: the release's packages, the session they run in (its display,
window manager and Wine prefix), the state the setup leaves for the cases, and a case's record
and steps: Windows programs under Wine, the Win32 windows that winspy.exe lists, X windows and
real input, the sticker, shortcuts and the registry. Every function returns what it found."""

import datetime
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
TESTS = HERE.parent
SOURCE_DIR = TESTS.parent

# pylint: disable=wrong-import-position
import sys  # noqa: E402

sys.path.insert(0, str(TESTS))
sys.path.insert(0, str(HERE))
from rig import description, session, settings, x  # noqa: E402
from rig.waits import wait_until as poll  # noqa: E402
import lnk  # noqa: E402

START_TIMEOUT = 30  # a program's first window (Wine may still be bringing its services up)
STEP_TIMEOUT = 15  # a window or page after an input event, an installer's run
RUN_TIMEOUT = 60  # a Windows program run to its end
PARKED = (1000, 740)  # the pointer on the empty desktop



class Failed(Exception):
    """A check that did not hold, with its reason."""


class SetupFailed(Exception):
    """The run cannot even start its cases."""


def now_ms():
    return time.time_ns() // 1_000_000


def run(command, timeout=120, **kwargs):
    """Runs COMMAND to its end; (exit status, its output and errors as text). Status 124 when it
    timed out. The output goes through a file, not a pipe: a Windows program's services that Wine
    starts keep what it was given open long after it ended."""
    status, out, err = _run(command, timeout, kwargs)
    return status, out + err


def output_of(command, timeout=60, **kwargs):
    """The standard output of COMMAND as text, or None when it failed."""
    status, out, _ = _run(command, timeout, kwargs)
    return out if status == 0 else None


def _run(command, timeout, kwargs):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            process = subprocess.Popen([str(part) for part in command], stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, **kwargs)
        except OSError as problem:
            return 127, "", str(problem)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = 124
        out.seek(0)
        err.seek(0)
        return (status, out.read().decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"))


def process_running(pid):
    """True while process PID runs (a zombie has ended)."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rsplit(") ", 1)[-1][:1] != "Z"


def listing(folder):
    """The names in FOLDER, sorted as the C locale sorts them, joined by blanks ("" for none)."""
    try:
        return " ".join(sorted(os.listdir(folder)))
    except OSError:
        return ""


def changelog_section(version):
    """The items of CHANGELOG.md's section of VERSION (without a suffix such as +dirty)."""
    heading = f"## {version.split('+')[0]} ("
    lines, inside = [], False
    for line in (SOURCE_DIR / "CHANGELOG.md").read_text(encoding="utf-8").splitlines():
        if line.startswith(heading):
            inside = True
            continue
        if line.startswith("## "):
            inside = False
        if inside and (line.startswith("- ") or line.startswith("  ")):
            lines.append(line)
    return lines


def changelog_date(version):
    found = re.search(rf"^## {re.escape(version.split('+')[0])} \(([0-9-]*)\)$",
                      (SOURCE_DIR / "CHANGELOG.md").read_text(encoding="utf-8"), re.MULTILINE)
    return found.group(1) if found else None


def icon_sizes(data):
    """The images of an icon file: "WIDTHxHEIGHT png" or "WIDTHxHEIGHT bmp" each."""
    count = struct.unpack_from("<HHH", data)[2]
    sizes = []
    for i in range(count):
        width, height, _, _, _, _, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        kind = "png" if data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n" else "bmp"
        sizes.append(f"{width or 256}x{height or 256} {kind}")
    return sizes


def png_size(path):
    """(width, height) of a PNG from its header, or None."""
    data = pathlib.Path(path).read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def pe_string(path, name):
    """A string of an executable's version information (CompanyName, FileVersion...)."""
    text = output_of(["strings", "-el", str(path)]) or ""
    lines = text.splitlines()
    for i, line in enumerate(lines[:-1]):
        if line == name:
            return lines[i + 1]
    return ""


def installer_texts():
    """The installer's and uninstaller's own English texts by name, as packaging/windows/
    strings.nsh gives them (with the names NSIS fills in)."""
    texts = {}
    table = (SOURCE_DIR / "packaging/windows/strings.nsh").read_text(encoding="utf-8")
    for found in re.finditer(r'^LangString (\w+) \$\{LANG_ENGLISH\} "(.*)"$', table, re.MULTILINE):
        texts[found.group(1)] = found.group(2)
    return texts


def settings_name():
    found = re.search(r'^!define SETTINGS "(.*)"$', (SOURCE_DIR / "packaging/windows/installer.nsh")
                      .read_text(encoding="utf-8"), re.MULTILINE)
    return found.group(1) if found else ""


def installer_text(name, product, version, instdir="", variables=()):
    """The installer's text NAME as a control shows it (winspy.exe writes each line end as a
    blank), with the product's name, the version, the program's folder and the variables $0, $1
    (VARIABLES, in their order) filled in."""
    text = installer_texts()[name].replace("$\\r", " ").replace("$\\n", " ")
    for key, value in (("PRODUCT", product), ("VERSION", version),
                       ("PROGRAM", "morvane-sticker.exe"), ("SETTINGS", settings_name())):
        text = text.replace("${" + key + "}", value)
    text = text.replace("$INSTDIR", instdir)
    for number, value in enumerate(variables):
        text = text.replace(f"${number}", value)
    return text


def zip_epoch(path):
    """The time the release put on the ZIP's entries (their UT extra field's): the
    SOURCE_DATE_EPOCH it was made with; None when there is none."""
    with zipfile.ZipFile(path) as archive:
        extra = archive.infolist()[0].extra
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 0x5455 and size >= 5 and extra[at + 4] & 1:
            return struct.unpack_from("<I", extra, at + 5)[0]
        at += 4 + size
    return None


# ---------------------------------------------------------------------------------------------
# The run: the release, the output folder, the session and the shared state


class Run:
    """What every case of one run shares: the release's packages in RELEASE, the output folder
    OUT (screenshots/, failures/, logs/), the run's state in OUT/run (made by the setup), and the
    session's display and Wine prefix."""

    def __init__(self, release, out):
        self.release = pathlib.Path(release).resolve()
        self.out = pathlib.Path(out).resolve()
        self.dir = self.out / "run"
        self.logs = self.out / "logs"
        self.state_file = self.dir / "state.json"
        self.state = {}
        self.find_packages()

    def find_packages(self):
        def one(pattern):
            found = sorted(self.release.glob(pattern))
            return found[0] if len(found) == 1 else None
        self.zip = one("morvane-sticker-*-win64.zip")
        self.setup_exe = one("morvane-sticker-*-win64-setup.exe")
        self.deb = one("morvane-sticker_*_amd64.deb")
        self.version = None
        if self.zip:
            self.version = self.zip.name[len("morvane-sticker-"):-len("-win64.zip")]
        self.reference = self.dir / "reference" / f"morvane-sticker-{self.version}-win64"
        self.spy = self.dir / "winspy.exe"

    def need_packages(self):
        if self.zip is None:
            raise SetupFailed(f"expected one morvane-sticker-*-win64.zip in {self.release}")
        if self.setup_exe is None:
            raise SetupFailed(f"expected one morvane-sticker-*-win64-setup.exe in {self.release}")

    # --- the session ----------------------------------------------------------------------

    def attach(self, session_dir):
        """Joins the session that the rig started in SESSION_DIR (tests/lib/fixture.sh): its
        display and its Wine prefix, in this process's environment (for every program it
        starts)."""
        env = session.environment(session_dir) if session_dir else None
        if env is None:
            raise SetupFailed(f"no session in {session_dir}")
        os.environ.update(env)
        if run(["xdpyinfo"], timeout=10)[0] != 0:
            raise SetupFailed(f"the session's display {os.environ['DISPLAY']} is not up")
        # The installer speaks the system's language; the tests read its English texts.
        os.environ["LANG"] = os.environ["LC_ALL"] = "C.UTF-8"

    # --- the state the setup leaves -------------------------------------------------------

    def save_state(self):
        part = self.state_file.with_suffix(".part")
        part.write_text(json.dumps(self.state, indent=1), encoding="utf-8")
        part.replace(self.state_file)

    def load_state(self):
        if not self.state_file.is_file():
            raise SetupFailed(f"no state in {self.dir} (the setup did not run or failed)")
        self.state = json.loads(self.state_file.read_text(encoding="utf-8"))

    def __getattr__(self, name):
        state = self.__dict__.get("state", {})
        if name in state:
            return state[name]
        raise AttributeError(name)

    # --- what the setup makes -------------------------------------------------------------

    def build_spy(self):
        """The window lister, built with the cross compiler to run inside Wine."""
        compiler = (shutil.which("x86_64-w64-mingw32-g++-win32") or
                    shutil.which("x86_64-w64-mingw32-g++"))
        status, text = run([compiler, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Wpedantic",
                            "-Werror", "-municode", "-static", "-s", "-o", str(self.spy),
                            str(HERE / "winspy.cpp"), "-lshell32"], timeout=300)
        (self.logs / "winspy-build.log").write_text(text, encoding="utf-8")
        if status != 0:
            raise SetupFailed("winspy.exe did not build (see logs/winspy-build.log)")

    def unpack_reference(self):
        shutil.rmtree(self.dir / "reference", ignore_errors=True)
        with zipfile.ZipFile(self.zip) as archive:
            archive.extractall(self.dir / "reference")
        if not (self.reference / "morvane-sticker.exe").is_file():
            raise SetupFailed(f"{self.zip} does not unpack to "
                              f"morvane-sticker-{self.version}-win64/")

    def find_folders(self):
        """The installer's folders, as Windows and as host paths, from the prefix's own idea of
        the user's folders."""
        text = output_of(["wine", str(self.spy), "folders"], timeout=120) or ""
        found = dict(line.split("=", 1) for line in text.replace("\r", "").splitlines()
                     if "=" in line)
        if not all(found.get(key) for key in ("localappdata", "programs", "startup")):
            raise SetupFailed("winspy.exe could not tell the user's folders")
        instdir_w = found["localappdata"] + "\\Programs\\Morvane Sticker"
        self.state.update({
            "instdir_w": instdir_w,
            "programs_w": found["programs"],
            "startup_w": found["startup"],
            "instdir": unix_path(instdir_w),
            "temp_dir": unix_path(found["localappdata"] + "\\Temp"),
            "menu_lnk": f"{unix_path(found['programs'])}/Morvane Sticker.lnk",
            "startup_lnk": f"{unix_path(found['startup'])}/Morvane Sticker.lnk",
        })


def unix_path(windows):
    """A Windows path as the host's: a drive-letter path through the prefix's dosdevices links
    without asking Wine (which can fail to answer while its server is busy), else winepath."""
    found = re.match(r"^([A-Za-z]):\\(.*)$", windows)
    if found:
        path = (pathlib.Path(os.environ["WINEPREFIX"]) / "dosdevices" /
                f"{found.group(1).lower()}:" / found.group(2).replace("\\", "/"))
        if path.exists() or path.parent.exists():
            return str(path)
    text = output_of(["winepath", "-u", windows], timeout=60)
    return text.strip() if text else ""


def windows_path(path):
    """A host path as Windows': through the Z: drive when it maps the host's root."""
    z_drive = pathlib.Path(os.environ["WINEPREFIX"]) / "dosdevices" / "z:"
    if os.path.realpath(z_drive) == "/":
        return "Z:" + str(path).replace("/", "\\")
    text = output_of(["winepath", "-w", str(path)], timeout=60)
    return text.strip() if text else ""


# ---------------------------------------------------------------------------------------------
# A case's record and steps


class Case:
    """One run of case NAME: its folder RUN.dir/NAME (made afresh) with its steps and times in
    steps.log, the output of the programs it starts in wine.log, the Win32 windows last listed in
    windows.txt and the processes it started in pids (ended when it ends)."""

    def __init__(self, package_run, name):
        self.run = package_run
        self.name = name
        self.dir = package_run.dir / name
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        self.processes = []
        self.values = None

    # --- the record -----------------------------------------------------------------------

    def step(self, text):
        with open(self.dir / "steps.log", "a", encoding="utf-8") as log:
            log.write(f"{now_ms()} {text}\n")

    def fail(self, reason):
        raise Failed(reason)

    def check(self, holds, reason):
        if not holds:
            raise Failed(reason)

    def wait(self, seconds, condition, *args):
        """Polls condition(*args) for SECONDS; returns what it returned, None when it gave up."""
        start = now_ms()
        label = getattr(condition, "__name__", "condition")
        shown = " ".join([label] + [str(arg) for arg in args])
        found = poll(seconds, condition, *args)
        taken = now_ms() - start
        self.step(f"waited {taken} ms for: {shown}" if found else
                  f"gave up after {taken} ms on: {shown}")
        return found

    def expect(self, seconds, condition, reason, *args):
        found = self.wait(seconds, condition, *args)
        if not found:
            self.fail(reason() if callable(reason) else reason)
        return found

    def log_file(self, name, text):
        (self.dir / name).write_text(text, encoding="utf-8")

    def description(self):
        if self.values is None:
            self.values = dict(description.shell_values(description.load()))
        return self.values

    # --- programs -------------------------------------------------------------------------

    def command(self, command, timeout=120, log=None, **kwargs):
        """Runs a host command to its end, its output in the case's LOG (or wine.log); returns
        (exit status, output)."""
        self.step("run " + " ".join(str(part) for part in command))
        status, text = run([str(part) for part in command], timeout=timeout, **kwargs)
        with open(self.dir / (log or "wine.log"), "a", encoding="utf-8") as out:
            out.write(text)
        self.step(f"exit code {status}")
        return status, text

    def run_windows(self, *command):
        """Runs a Windows program under Wine to its end (bounded); returns its exit code."""
        return self.command(["wine", *command], timeout=RUN_TIMEOUT)[0]

    def start(self, folder, command, env=None):
        """Starts a program in the background with FOLDER as its working folder; its process is
        ended with the case."""
        self.step(f"start {' '.join(str(c) for c in command)} in {folder}")
        with open(self.dir / "wine.log", "ab") as log:
            process = subprocess.Popen([str(c) for c in command], cwd=folder,
                                       stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, env=env)
        self.processes.append(process)
        with open(self.dir / "pids", "a", encoding="utf-8") as pids:
            pids.write(f"{process.pid}\n")
        return process

    def start_windows(self, folder, *command):
        return self.start(folder, ["wine", *command])

    # --- Win32 windows as winspy.exe lists them -------------------------------------------

    def spy(self):
        """The Win32 windows and controls: (hwnd, parent, class, visible, check, text) each."""
        text = output_of(["wine", str(self.run.spy), "windows"], timeout=30)
        if text is None:
            return []
        (self.dir / "windows.txt").write_text(text, encoding="utf-8")
        rows = []
        for line in text.replace("\r", "").splitlines():
            fields = line.split("\t")
            if len(fields) == 6:
                rows.append(fields)
        return rows

    def control(self, text):
        """The check state ("-", "0" or "1") of the first visible control whose text begins with
        TEXT; None when there is none."""
        for row in self.spy():
            if row[3] == "1" and row[5].startswith(text):
                return row[4]
        return None

    def shows(self, text):
        return self.control(text) is not None

    def checked(self, text, state):
        return self.control(text) == state

    def no_program_class(self):
        rows = self.spy()
        return bool(rows) and all(row[2] != "MorvaneSticker.Window" for row in rows)

    def wait_page(self, text, seconds=STEP_TIMEOUT):
        """Waits for a page (or box) that shows a control with TEXT; its check state."""
        found = self.wait(seconds, self.control, text)
        if found is None:
            self.fail(f"no page shows '{text}' (see its windows.txt)")
        return found

    # --- X windows and input --------------------------------------------------------------

    def settle(self):
        """The display as every case starts: the first workspace, no popup of the window
        manager's, the focus on no window, the pointer parked."""
        from rig import desktop  # pylint: disable=import-outside-toplevel  # Xlib, only here
        dpy = desktop.open_display()
        try:
            for note in desktop.settle(dpy, PARKED):
                self.step(note)
        finally:
            dpy.close()

    def titled(self, pattern):
        """The mapped X window whose title matches the regular expression PATTERN, or None."""
        for window in x.search("--name", "."):
            if re.fullmatch(pattern, x.title(window) or ""):
                return window
        return None

    def activate_titled(self, pattern):
        window = self.expect(STEP_TIMEOUT, self.titled,
                             f"no window titled '{pattern}' within {STEP_TIMEOUT} s", pattern)
        if x.active_window() == window:
            return window
        x.run("xdotool", "windowactivate", str(window), timeout=5)
        if not self.wait(5, lambda: x.active_window() == window):
            self.fail(f"the window titled '{pattern}' did not become the active window")
        return window

    def keys(self, *keys):
        self.step("keys " + " ".join(keys))
        x.press_keys(*keys)

    def click(self, x_at, y_at):
        self.step(f"click at {x_at},{y_at}")
        x.click_at(x_at, y_at)

    def keep_screen(self, name):
        """The whole screen as OUT/screenshots/NAME.png."""
        x.screenshot(str(self.run.out / "screenshots" / f"{name}.png"))

    # --- the sticker ----------------------------------------------------------------------

    def sticker_among(self, windows):
        """(id, x, y, width, height) of the first window that is a sticker: a thin bar at the
        top edge of the screen."""
        for window in windows:
            place = x.geometry(window)
            if place and place[1] == 0 and place[3] < 40 and place[2] > 100:
                return (window, *place)
        return None

    def program_windows(self):
        return x.search("--class", r"^morvane-sticker\.exe$")

    def find_sticker(self):
        name = self.description()["STICKER_NAME"]
        return self.sticker_among([w for w in self.program_windows()
                                   if (x.title(w) or "") in ("", name)])

    def wait_sticker(self, when, finder=None):
        found = self.wait(START_TIMEOUT, finder or self.find_sticker)
        if not found:
            self.fail(f"no sticker within {START_TIMEOUT} s ({when})")
        return found

    def click_sticker(self, button, finder=None):
        # Waited for: a window manager may hold it away from its place a moment after it mapped.
        found = self.wait(STEP_TIMEOUT, finder or self.find_sticker)
        if not found:
            self.fail(f"no sticker to click within {STEP_TIMEOUT} s")
        values = self.description()
        _, left, top, width, height = found
        self.click(left + width * values[button] // values["STICKER_W"],
                   top + height * values["BUTTON_Y"] // values["STICKER_H"])

    def apply_options(self):
        """The options dialog (a first start's, or the options button's) applies with Enter."""
        title = re.escape(self.description()["ENGLISH_TITLE"])
        self.activate_titled(title)
        self.keys("Return")
        self.expect(STEP_TIMEOUT, lambda: self.titled(title) is None,
                    "the options dialog stays open")

    def end_with_exit_button(self, process=None, finder=None):
        """The sticker's exit button ends the program: PROCESS, or, with none (another program
        started it), all of the program's windows."""
        self.click_sticker("EXIT_X", finder)
        if process is not None:
            self.expect(STEP_TIMEOUT, lambda: process.poll() is not None,
                        "the program runs on after its exit button")
        else:
            self.expect(STEP_TIMEOUT, lambda: not self.program_windows(),
                        "the program's windows stay after its exit button")

    def expect_first_start_settings(self, path, since):
        """PATH holds the settings a first start applies (today, topmost, English); SINCE is the
        day before the start, for a run over midnight."""
        path = pathlib.Path(path)
        self.check(path.is_file(), f"no settings file {path}")
        have = path.read_bytes()
        today = datetime.date.today()
        wanted = [settings.settings_bytes(day, -1, 0) for day in (since, today)]
        self.check(have in wanted, f"{path} holds {have.hex()}, expected {wanted[-1].hex()} "
                   "(today, topmost, English)")

    # --- shortcuts and the registry -------------------------------------------------------

    def shortcut(self, path):
        """The fields of a shortcut (target, workdir, arguments, icon, description)."""
        try:
            return lnk.read_shortcut(pathlib.Path(path).read_bytes())
        except (OSError, lnk.Malformed):
            return {}

    def reg_value(self, key, name):
        """A registry value's data as `reg query` prints it (DWORDs as 0x...), or None."""
        text = output_of(["wine", "reg", "query", key, "/v", name], timeout=60) or ""
        for line in text.replace("\r", "").splitlines():
            found = re.match(rf"^ *{re.escape(name)} +REG_[A-Z_]+ *(.*)$", line)
            if found:
                return found.group(1)
        return None

    def reg_key_exists(self, key):
        return run(["wine", "reg", "query", key], timeout=60)[0] == 0

    def end(self):
        """Ends what the case started and, when a Windows program is left (one that others
        started: an uninstaller's copy of itself, the finish page's program), Wine's server with
        every program of the prefix; a crashed program first gets its report written."""
        if "starting debugger" in self.read("wine.log"):
            poll(60, lambda: not debugger_running())
        left = False
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
                left = True
        if "WINEPREFIX" in os.environ and (left or x.search("--name", ".")):
            run(["wineserver", "-k"], timeout=30)
            subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            # The killed programs' windows go once their processes have: a window still there
            # would be taken for the next case's.
            poll(STEP_TIMEOUT, lambda: not x.search("--name", "."))

    def read(self, name):
        try:
            return (self.dir / name).read_text(encoding="utf-8", errors="replace")
        except OSError:
            return ""


def debugger_running():
    """Wine's debugger runs in this prefix, writing a crashed program's report."""
    prefix = f"WINEPREFIX={os.environ.get('WINEPREFIX', '')}".encode()
    for proc in pathlib.Path("/proc").glob("[0-9]*"):
        try:
            if b"winedbg" in (proc / "cmdline").read_bytes() and \
                    prefix in (proc / "environ").read_bytes().split(b"\0"):
                return True
        except OSError:
            continue
    return False


def end_group(pid, text):
    """Ends the process group PID (a release started in a session of its own) when PID is still
    the process that started it (TEXT in its command line) or left members of its group."""
    session.end_group(pid, text)
