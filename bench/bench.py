"""The bench: builds the release programs and their floors, starts each several times on one Xvfb
with openbox, programs alternating, and prints one table of medians with ratios to the floors;
then runs the Google Benchmark of the remaining-time text (arguments go to it).

Run by scripts/bench.sh, which installs what it needs. Environment (defaults make the full run;
BENCH_RUNS=3 BENCH_CPU_SECONDS=10 is a smoke run):
  BENCH_RUNS=5           measured runs of each program: memory, CPU, wake-ups
  BENCH_STARTS=10        further starts of each program, for the start-up figure only
  BENCH_TRACE_RUNS=1     traced runs of each program: paints, X and wineserver requests
  BENCH_SETTLE_SECONDS=10  from the start to the resident-memory sample and the CPU window
  BENCH_CPU_SECONDS=60   the untouched window for CPU and the event counts
  BENCH_ONLY="windows linux bus reader"  which programs to measure (bus: the Linux program with
                         an accessibility bus and no reader; reader: with a reader attached)
  BENCH_INSTRUCTION_SECONDS=20  the window over which callgrind counts the instructions of the
                         Linux programs' ticks (0: not counted)
  BENCH_OUT=build/bench  logs and raw figures (raw/PROGRAM.FIGURE, one value a line)
  BENCH_WINDOWS_BEFORE=PATH  another build of the Windows program (an earlier commit's, say),
                         measured beside it as a column of its own against the same floor
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import stats  # noqa: E402  (beside this file)

ROOT = Path(__file__).resolve().parent.parent
POLL_SECONDS = 0.02

# The 13-byte settings file: target 2030-01-01 (binary64 47484 days since 1899-12-30), topmost
# (int32 -1), English (byte 0), little-endian.
SETTINGS_BYTES = b"\x00\x00\x00\x00\x80\x2f\xe7\x40\xff\xff\xff\xff\x00"
# The sticker's remaining time: white on the black bar, its label 34,2 204x16 of the 272x19.
STICKER_TEXT = "34,2,204,16,FFFFFF,000000"


def note(text):
    print("== " + text, file=sys.stderr, flush=True)


def wait_until(seconds, condition):
    """Polls CONDITION until it returns something true, and returns that; None after SECONDS."""
    deadline = time.monotonic() + seconds
    while True:
        found = condition()
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL_SECONDS)


class Settings:
    def __init__(self, environ):
        self.runs = int(environ.get("BENCH_RUNS", "5"))
        self.starts = int(environ.get("BENCH_STARTS", "10"))
        self.trace_runs = int(environ.get("BENCH_TRACE_RUNS", "1"))
        self.settle = float(environ.get("BENCH_SETTLE_SECONDS", "10"))
        self.cpu_seconds = float(environ.get("BENCH_CPU_SECONDS", "60"))
        self.only = environ.get("BENCH_ONLY", "windows linux bus reader").split()
        self.instruction_seconds = float(environ.get("BENCH_INSTRUCTION_SECONDS", "20"))
        self.out = (ROOT / environ.get("BENCH_OUT", "build/bench")).resolve()
        before = environ.get("BENCH_WINDOWS_BEFORE", "")
        self.windows_before = Path(before).resolve() if before else None

    def wants(self, name):
        return name in self.only


class Program(stats.Program):
    """A measured program with what starts it: EXE (whose size is a figure), the command, and
    where its first text stands and in which colours, as x_probe's --text takes it
    (X,Y,W,H,INK,GROUND at 96 DPI). BUS is what it finds of the accessibility bus: None (no
    bus), "bus" (the bus and nobody listening) or "reader" (a reader attached)."""

    def __init__(self, id, kind, title, floor, text, exe, command, bus=None):
        super().__init__(id, kind, title, floor)
        self.text = text
        self.exe = Path(exe)
        self.command = command
        self.bus = bus


# ---------------------------------------------------------------------------------------------
# The process counters

CLK_TCK = os.sysconf("SC_CLK_TCK")


def counters(pid):
    """A process's CPU ticks (utime + stime), and its scheduler run time in ns and voluntary
    context switches, both summed over its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(") ", 1)[1].split()
    runtime = 0
    voluntary = 0
    for task in Path("/proc/%d/task" % pid).iterdir():
        try:
            runtime += int((task / "schedstat").read_text().split()[0])
            for line in (task / "status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    voluntary += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            continue  # a thread that ended meanwhile
    return int(fields[11]) + int(fields[12]), runtime, voluntary


def status_kb(pid, name):
    """A "NAME: N kB" field of the process's status."""
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith(name + ":"):
            return int(line.split()[1])
    raise LookupError("%s not in the status of %d" % (name, pid))


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def kill(pid, sig):
    try:
        os.kill(pid, sig)
    except OSError:
        pass


# ---------------------------------------------------------------------------------------------
# The session: an Xvfb of its own at 96 DPI, where the programs have the sizes of their designs,
# with openbox, and Wine with its desktop process kept up.


class Session:
    def __init__(self, logs):
        self.logs = logs
        self.xvfb = None
        self.wm = None
        self.wineserver = None
        self.keeper = None
        self.keeper_exe = None
        self.display = None
        self.dbus = None
        self.launcher = None
        self.bus_address = None  # the session bus's
        self.atspi_bus = None  # the root window's AT_SPI_BUS while the bus is shown
        self.reader = None

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset", "-s", "0"],
            stdout=open(self.logs / "xvfb.log", "w"), stderr=subprocess.STDOUT,
            pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("could not start Xvfb (see %s)" % (self.logs / "xvfb.log"))
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display
        command = ["openbox", "--sm-disable"]
        if Path("/etc/xdg/openbox/rc.xml").is_file():
            command += ["--config-file", "/etc/xdg/openbox/rc.xml"]
        self.wm = subprocess.Popen(command, stdout=open(self.logs / "openbox.log", "w"),
                                   stderr=subprocess.STDOUT)
        if not wait_until(10, self.wm_running):
            raise RuntimeError("openbox did not start (see %s)" % (self.logs / "openbox.log"))

    @staticmethod
    def wm_running():
        found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True)
        return "window id" in found.stdout

    def start_wine(self, *server_options):
        """A foreground wineserver of our own (-d1 traces every request to wineserver.log) and
        the keeper of Wine's desktop process."""
        self.stop_wine()
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)  # a run's left-over
        log = open(self.logs / "wineserver.log", "w")
        self.wineserver = subprocess.Popen(["wineserver", "-f", "-p", *server_options],
                                           stderr=log)
        server = self.wineserver
        wait_until(10, lambda: wine_server_listens(server.pid) or server.poll() is not None)
        if not wine_server_listens(server.pid):
            raise RuntimeError("wineserver did not start (see %s)" %
                               (self.logs / "wineserver.log"))
        self.keeper = subprocess.Popen(["wine", str(self.keeper_exe)],
                                       stdout=open(self.logs / "keeper.log", "w"),
                                       stderr=subprocess.STDOUT)

    def stop_wine(self):
        if self.keeper is not None:
            self.keeper.kill()
            self.keeper.wait()
            self.keeper = None
        if self.wineserver is not None:
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            self.wineserver.wait()
            self.wineserver = None

    def start_bus(self):
        """A session bus, as dbus-run-session starts it, and the accessibility bus's launcher on
        it, which puts the accessibility bus's address on the root window as on a desktop. The
        address is then taken off the root for the runs without a bus (show_bus)."""
        self.dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                     stdout=subprocess.PIPE, stderr=open(self.logs / "dbus.log",
                                                                         "w"), text=True)
        self.bus_address = self.dbus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("could not start a session bus (see %s)" % (self.logs / "dbus.log"))
        remove_root_property("AT_SPI_BUS")
        self.launcher = subprocess.Popen(
            [ATSPI_LAUNCHER, "--launch-immediately"], env=self.bus_environment(),
            stdout=open(self.logs / "at-spi-bus-launcher.log", "w"), stderr=subprocess.STDOUT,
            start_new_session=True)
        self.atspi_bus = wait_until(10, lambda: root_string("AT_SPI_BUS"))
        if not self.atspi_bus:
            raise RuntimeError("the accessibility bus did not start (see %s)" %
                               (self.logs / "at-spi-bus-launcher.log"))

    def bus_environment(self, bus=True):
        """The environment of a program of the session: with the session bus, or (BUS false) as
        where no bus runs."""
        environment = dict(os.environ)
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS",
                     "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        if bus and self.bus_address:
            environment["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return environment

    def show_bus(self, shown):
        """The accessibility bus's address stands on the root window, or not."""
        if self.atspi_bus is None:
            return
        if shown:
            subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                            self.atspi_bus], check=True)
        else:
            remove_root_property("AT_SPI_BUS")

    def start_reader(self, log):
        """The reader (bench/reader.py), registered for every event once this returns."""
        self.reader = subprocess.Popen([READER_PYTHON, str(Path(__file__).parent / "reader.py")],
                                       env=self.bus_environment(), stdout=subprocess.PIPE,
                                       stderr=open(log, "w"), text=True)
        if self.reader.stdout.readline().strip() != "ready":
            self.stop_reader()
            raise RuntimeError("the reader did not start (see %s)" % log)

    def stop_reader(self):
        """Ends the reader; the number of events it heard, or None."""
        if self.reader is None:
            return None
        self.reader.terminate()
        try:
            said, _ = self.reader.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.reader.kill()
            said, _ = self.reader.communicate()
        self.reader = None
        found = re.search(r"events=(\d+)", said or "")
        return int(found.group(1)) if found else None

    def stop_bus(self):
        self.stop_reader()
        if self.launcher is not None:
            # The launcher, the bus it started and the registry it serves, all of its group.
            try:
                os.killpg(self.launcher.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                self.launcher.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.launcher.pid, signal.SIGKILL)
                self.launcher.wait()
            self.launcher = None
        if self.dbus is not None:
            self.dbus.terminate()
            self.dbus.wait()
            self.dbus = None

    def end(self):
        self.stop_wine()
        self.stop_bus()
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
        for process in (self.wm, self.xvfb):
            if process is not None:
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


ATSPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
READER_PYTHON = "/usr/bin/python3"  # Debian's, which has pyatspi


def root_string(name):
    """The root window's string property NAME, or None when it has none."""
    shown = subprocess.run(["xprop", "-root", "-notype", name], capture_output=True, text=True)
    found = re.search(r'= "(.*)"$', shown.stdout.strip())
    return found.group(1) if shown.returncode == 0 and found else None


def remove_root_property(name):
    subprocess.run(["xprop", "-root", "-remove", name], stderr=subprocess.DEVNULL)


def wine_server_listens(pid):
    """The wineserver PID listens: it works in its server folder, which holds its socket."""
    try:
        return Path("/proc/%d/cwd/socket" % pid).exists()
    except OSError:
        return False


def prepare_wine_prefix(prefix, logs):
    """The prefix is kept between bench runs; a new Wine version makes it afresh."""
    os.environ.update(WINEPREFIX=str(prefix), WINEARCH="win64", WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    stamp = subprocess.run(["wine", "--version"], capture_output=True, text=True,
                           check=True).stdout.strip()
    stamp_file = prefix / ".bench-stamp"
    if stamp_file.is_file() and stamp_file.read_text().strip() == stamp:
        return
    note("Wine prefix (made once, in %s)" % prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    with open(logs / "wineboot.log", "w") as log:
        subprocess.run(["wineboot", "-i"], stdout=log, stderr=subprocess.STDOUT, check=True)
    subprocess.run(["wineserver", "-w"], check=True)
    stamp_file.write_text(stamp + "\n")


# ---------------------------------------------------------------------------------------------
# Runs. Each starts the program in a fresh directory with a settings file (so no first-start
# dialog), through x_probe, which reports the MapNotify time, the time its first text is on the
# screen, the window and the process.


class NoWindow(Exception):
    pass


class Bench:
    def __init__(self, settings, probe, programs, session):
        self.settings = settings
        self.probe = probe
        self.programs = programs
        self.session = session
        self.raw = settings.out / "raw"
        self.logs = settings.out / "logs"
        self.work = settings.out / "runs"
        self.serial = 0
        self.probe_process = None
        self.pid = None

    def record(self, program, figure, value):
        """Appends one raw figure (as written: "12.50") and keeps its value for the table."""
        with open(self.raw / ("%s.%s" % (program.id, figure)), "a") as f:
            f.write(value + "\n")
        program.figures.setdefault(figure, []).append(float(value))

    def start(self, program, timed=True, wrapper=()):
        """Starts the program (under WRAPPER, a command that runs it); returns its report's
        fields (pid, client, ...), and notes the start-up times unless asked not to. Its
        accessibility bus is as the program asks: none (nor its address on the root window), the
        bus, or the bus with the reader, who is registered before the start."""
        self.serial += 1
        run_dir = self.work / ("%d-%s" % (self.serial, program.id))
        run_dir.mkdir(parents=True)
        (run_dir / "Quelbin.dat").write_bytes(SETTINGS_BYTES)
        report = run_dir / "report"
        self.session.show_bus(program.bus is not None)
        if program.bus == "reader":
            self.session.start_reader(run_dir / "reader.log")
        self.t0 = time.monotonic()
        self.probe_process = subprocess.Popen(
            [str(self.probe), "start", str(report), "60", "--text", program.text, *wrapper,
             *program.command], cwd=run_dir, stdout=open(run_dir / "output.log", "w"),
            stderr=subprocess.STDOUT, env=self.session.bus_environment(program.bus is not None))
        if not wait_until(60, lambda: report.exists() or self.probe_process.poll() is not None) \
                or not report.exists():
            self.probe_process.wait()
            self.probe_process = None
            raise NoWindow("%s: no window (see %s)" % (program.id, run_dir / "output.log"))
        fields = dict(re.findall(r"(\w+)=(\S+)", report.read_text()))
        self.pid = int(fields["pid"])
        try:
            _, start_runtime, _ = counters(self.pid)
        except OSError:
            start_runtime = None
        if timed and start_runtime is not None:
            # The CPU the start took, up to the text drawn (the program waits for its tick then):
            # unlike the times, it hardly depends on what else runs on the machine.
            self.record(program, "start_cpu_ms", "%.2f" % (start_runtime / 1e6))
        if timed:
            self.record(program, "start", fields["map_seconds"])
            drawn = fields.get("drawn_seconds", "none")
            if drawn != "none":
                self.record(program, "drawn", drawn)
            else:
                print("%s: its text was not seen drawn (see %s)" % (program.id, report),
                      file=sys.stderr)
        return fields

    def end(self):
        self.session.stop_reader()
        kill(self.pid, signal.SIGTERM)
        try:
            self.probe_process.wait(5)
        except subprocess.TimeoutExpired:
            pass
        kill(self.pid, signal.SIGKILL)
        self.probe_process.wait()
        self.probe_process = None
        self.pid = None

    def abandon(self):
        """For an interrupted run: the running program and its probe end."""
        if self.pid is not None:
            kill(self.pid, signal.SIGKILL)
        if self.probe_process is not None:
            self.probe_process.wait()

    def settle(self):
        """Sleeps until the settle time after the run's start."""
        left = self.t0 + self.settings.settle - time.monotonic()
        if left > 0:
            time.sleep(left)

    def rotated(self, r):
        """The programs in a rotated order: round R starts with the R-th, so no program always
        follows the same one."""
        order = list(self.programs.values())
        return [order[(r + i) % len(order)] for i in range(len(order))]

    def start_only(self, program, timed=True):
        self.start(program, timed)
        self.end()

    def measured(self, program):
        s = self.settings
        self.start(program)
        self.settle()
        self.record(program, "rss10", str(status_kb(self.pid, "VmRSS")))
        t0, r0, v0 = counters(self.pid)
        _, x0, _ = counters(self.session.xvfb.pid)
        if program.kind == "wine":
            _, w0, _ = counters(self.session.wineserver.pid)
        time.sleep(s.cpu_seconds)
        t1, r1, v1 = counters(self.pid)
        _, x1, _ = counters(self.session.xvfb.pid)
        self.record(program, "hwm", str(status_kb(self.pid, "VmHWM")))
        self.record(program, "cpu_ticks_ms", str((t1 - t0) * 1000 // CLK_TCK))
        self.record(program, "cpu_ms", "%.2f" % ((r1 - r0) / 1e6))
        self.record(program, "wakeups", "%.1f" % ((v1 - v0) * 60 / s.cpu_seconds))
        self.record(program, "xserver_ms", "%.2f" % ((x1 - x0) / 1e6))
        if program.kind == "wine":
            _, w1, _ = counters(self.session.wineserver.pid)
            self.record(program, "wineserver_ms", "%.2f" % ((w1 - w0) / 1e6))
        if program.bus == "reader":
            # What the reader heard over the run, from the start: so it is attached.
            heard = self.session.stop_reader()
            if heard is not None:
                self.record(program, "reader_events", "%.1f" % (
                    heard * 60 / (time.monotonic() - self.t0)))
        self.end()

    def instructions(self, program):
        """The instructions of a tick: callgrind's count over the untouched window (its counters
        zeroed after the settle time) divided by the paints x_probe saw meanwhile. Instructions
        are counted the same whatever else runs on the machine."""
        s = self.settings
        fields = self.start(program, timed=False, wrapper=(
            "valgrind", "--tool=callgrind", "--callgrind-out-file=%s" % os.devnull))
        self.settle()
        callgrind = ["callgrind_control"]
        subprocess.run([*callgrind, "--zero", str(self.pid)], check=True,
                       stdout=subprocess.DEVNULL)
        watch = subprocess.run([str(self.probe), "watch", str(self.pid), fields["client"],
                                "%g" % s.instruction_seconds], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        shown = subprocess.run([*callgrind, "-e", "Ir", str(self.pid)], capture_output=True,
                               text=True, check=True).stdout
        self.end()
        paints = int(dict(re.findall(r"(\w+)=(\S+)", watch[0]))["paints"])
        # "Totals: Ir" and then a line for each thread, "Th 1 207,658".
        totals = shown.partition("Totals:")[2]
        counts = [int(n.replace(",", "")) for n in re.findall(r"Th\s+\d+\s+([\d,]+)", totals)]
        if not counts or paints == 0:
            print("%s: no instructions counted (%s)" % (program.id, shown.strip()),
                  file=sys.stderr)
            return
        total = sum(counts)
        self.record(program, "tick_instructions", "%.0f" % (total / paints))

    def traced(self, program):
        s = self.settings
        per_minute = 60 / s.cpu_seconds
        fields = self.start(program, timed=False)
        self.settle()
        log = self.logs / "wineserver.log"
        if program.kind == "wine":
            start = log.stat().st_size
        watch = subprocess.run([str(self.probe), "watch", str(self.pid), fields["client"],
                                "%g" % s.cpu_seconds], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        if program.kind == "wine":
            end = log.stat().st_size
        found = dict(re.findall(r"(\w+)=(\S+)", watch[0]))
        self.record(program, "paints", "%.1f" % (int(found["paints"]) * per_minute))
        self.record(program, "x_requests", "%.1f" % (int(found["requests"]) * per_minute))
        before, after = (int(n) for n in found["resources"].split(","))
        self.record(program, "x_resources_growth", str(after - before))
        self.record(program, "x_resources", str(before))
        with open(self.raw / ("%s.x_by_name" % program.id), "w") as f:
            for line in watch[1:]:
                words = line.split()
                if len(words) == 3 and words[0] == "request":
                    f.write("%.1f %s\n" % (int(words[2]) * per_minute, words[1]))
        if program.kind == "wine":
            counts = count_server_trace(log, self.pid, start, end)
            self.record(program, "wm_timer", "%.1f" % (counts["timers"] * per_minute))
            self.record(program, "wm_paint", "%.1f" % (counts["paints"] * per_minute))
            self.record(program, "server_requests", "%.1f" % (counts["requests"] * per_minute))
            with open(self.raw / ("%s.server_by_name" % program.id), "w") as f:
                for name, n in counts["by_name"].items():
                    f.write("%.1f %s\n" % (n * per_minute, name))
        self.end()


def count_server_trace(log, pid, start, end):
    """Counts, from the traced wineserver's log between two byte offsets, the requests of the
    program's threads and the WM_TIMER and WM_PAINT messages they took from their queues."""
    text = log.read_bytes()
    thread_line = re.compile(r"^([0-9a-f]*): init_(?:first_)?thread\( unix_pid=%d," % pid, re.M)
    mine = {m.group(1) + ":" for m in thread_line.finditer(text.decode("utf-8", "replace"))}
    counts = {"timers": 0, "paints": 0, "requests": 0, "by_name": {}}
    removing = {}
    for line in text[start:end].decode("utf-8", "replace").splitlines():
        words = line.split(None, 2)
        if len(words) < 2 or words[0] not in mine:
            continue
        thread, call = words[0], words[1]
        if " = " in line:
            # A reply: get_message hands over a message; count those taken off the queue.
            if call.startswith("get_message()") and removing.get(thread):
                if "msg=00000113," in line:
                    counts["timers"] += 1
                if "msg=0000000f," in line:
                    counts["paints"] += 1
            continue
        if call.startswith("*"):
            continue
        name = call.split("(", 1)[0]
        counts["requests"] += 1
        counts["by_name"][name] = counts["by_name"].get(name, 0) + 1
        if name == "get_message":
            flags = re.search(r"flags=([0-9a-f]+)", line)
            removing[thread] = flags is not None and int(flags.group(1)[-1], 16) % 2 == 1
    return counts


# ---------------------------------------------------------------------------------------------
# The table: medians, each with its ratio to the program's floor (and the floor's floor).

ROWS = [
    # label, figure, format, only for programs of this kind
    ("start-up to the sticker mapped (s)", "start", "%.3f", None),
    ("start-up to its text drawn (s)", "drawn", "%.3f", None),
    ("CPU of the start, to its text drawn (ms, scheduler run time)", "start_cpu_ms", "%.1f", None),
    ("peak resident memory, VmHWM (MB)", "hwm.mb", "%.1f", None),
    ("resident memory at {settle} s, VmRSS (MB)", "rss10.mb", "%.1f", None),
    ("CPU over {cpu} s, utime+stime (ms)", "cpu_ticks_ms", "%.0f", None),
    ("CPU over {cpu} s, scheduler run time (ms)", "cpu_ms", "%.1f", None),
    ("X server CPU meanwhile (ms)", "xserver_ms", "%.1f", None),
    ("wineserver CPU meanwhile (ms)", "wineserver_ms", "%.1f", "wine"),
    ("wake-ups per minute (voluntary context switches)", "wakeups", "%.0f", None),
    ("WM_TIMER per minute (taken off the queue)", "wm_timer", "%.0f", "wine"),
    ("WM_PAINT per minute (taken off the queue)", "wm_paint", "%.0f", "wine"),
    ("paints per minute (X Damage bursts on the window)", "paints", "%.0f", None),
    ("X requests per minute (RECORD, all the process's connections)", "x_requests", "%.0f", None),
    ("X resources held (X-Resource)", "x_resources", "%.0f", None),
    ("X resources gained over the window", "x_resources_growth", "%+.0f", None),
    ("instructions a tick (callgrind over {instr} s)", "tick_instructions", "%.0f", "x11"),
    ("events the reader heard per minute", "reader_events", "%.0f", "x11"),
    ("wineserver requests per minute (the program's threads)", "server_requests", "%.0f",
     "wine"),
    ("executable size (bytes)", "size", "%d", None),
]


def table(settings, programs, skipped, raw):
    """The lines of the bench's report."""
    for program in programs.values():
        # Memory in MB (the raw figures are kB), and the executable's size.
        for figure in ("hwm", "rss10"):
            if figure in program.figures:
                program.figures[figure + ".mb"] = [kb / 1024 for kb in program.figures[figure]]
        if program.exe.is_file():
            program.figures["size"] = [program.exe.stat().st_size]
    s = settings
    lines = ["", "Medians; start-up of %d starts, memory and CPU of %d runs (%g s untouched from "
             "%g s on), events of %d traced runs." % (s.starts + s.runs, s.runs, s.cpu_seconds,
                                                     s.settle, s.trace_runs), ""]
    lines += stats.header(programs)
    for label, figure, fmt, kind in ROWS:
        label = label.format(settle="%g" % s.settle, cpu="%g" % s.cpu_seconds,
                             instr="%g" % s.instruction_seconds)
        lines.append(stats.row(programs, label, figure, fmt, kind))
    lines += ["Skipped: %s." % reason for reason in skipped]
    lines += ["", "Requests per minute by kind (traced runs):"]
    for program in programs.values():
        for kind, server in (("x_by_name", "X"), ("server_by_name", "wineserver")):
            path = raw / ("%s.%s" % (program.id, kind))
            if not path.is_file() or path.stat().st_size == 0:
                continue
            counts = [tuple(line.split(None, 1)) for line in path.read_text().splitlines()]
            lines.append("  %s, %s: %s" % (program.title, server, stats.top_requests(counts)))
    return lines


# ---------------------------------------------------------------------------------------------
# Builds: every floor in the tree of the program it is compared with, so it is built the same way.


def cmake(*arguments, quiet=False):
    subprocess.run(["cmake", *arguments], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL if quiet else sys.stderr)


def build(settings):
    """Builds what the settings ask for; returns the probe, the programs in their order and the
    reasons for what was left out."""
    out = settings.out
    note("Google Benchmark build (linux-release)")
    cmake("--preset", "linux-release", quiet=True)
    cmake("--build", "--preset", "linux-release", "--target", "remaining_text_bench", "x_probe",
          "fltk_floor")
    release = ROOT / "build/linux-release/bench"
    programs = {}
    skipped = []
    keeper = None

    def add(program):
        programs[program.id] = program

    if settings.wants("windows"):
        note("Windows program and its floors (windows-cross, in %s)" % (out / "windows-cross"))
        tree = out / "windows-cross"
        cmake("--preset", "windows-cross", "-B", str(tree), "-DMORVANE_BUILD_BENCH=ON", quiet=True)
        cmake("--build", str(tree), "--target", "morvane-sticker", "win32_floor", "wine_keeper")
        exe = tree / "morvane-sticker.exe"
        floor = tree / "bench/win32_floor.exe"
        keeper = tree / "bench/wine_keeper.exe"
        add(Program("windows", "wine", "Windows program", "win32_floor", STICKER_TEXT, exe,
                    ["wine", str(exe)]))
        if settings.windows_before is not None:
            before = settings.windows_before
            add(Program("windows_before", "wine", "Windows program before", "win32_floor",
                        STICKER_TEXT, before, ["wine", str(before)]))
        # Black on the window's white (COLOR_WINDOW).
        add(Program("win32_floor", "wine", "Win32 floor", "", "0,0,320,20,000000,FFFFFF", floor,
                    ["wine", str(floor)]))

    if settings.wants("linux") or settings.wants("bus") or settings.wants("reader"):
        presets = subprocess.run(["cmake", "--list-presets"], cwd=ROOT, capture_output=True,
                                 text=True).stdout
        if '"linux-fltk"' in presets:
            tree = out / "linux-fltk"
            note("Linux program and its floor (linux-fltk, in %s)" % tree)
            cmake("--preset", "linux-fltk", "-B", str(tree), "-DMORVANE_BUILD_BENCH=ON",
                  quiet=True)
            cmake("--build", str(tree), "--target", "morvane-sticker", "fltk_floor")
            exe = tree / "morvane-sticker"
            fltk_floor = tree / "bench/fltk_floor"
            add(Program("linux", "x11", "Linux program", "fltk_floor", STICKER_TEXT, exe,
                        [str(exe)]))
            # With an accessibility bus, compared with itself without one.
            if settings.wants("bus"):
                add(Program("linux_bus", "x11", "Linux program, bus, no reader", "linux",
                            STICKER_TEXT, exe, [str(exe)], bus="bus"))
            if settings.wants("reader"):
                add(Program("linux_reader", "x11", "Linux program, a reader attached", "linux",
                            STICKER_TEXT, exe, [str(exe)], bus="reader"))
        else:
            skipped.append("the Linux program: no linux-fltk preset on this checkout yet")
            fltk_floor = release / "fltk_floor"
        # Black on FLTK's grey; xclock's black face on white, in its 164 x 164 window.
        add(Program("fltk_floor", "x11", "FLTK floor", "xclock", "0,0,320,20,000000,C0C0C0",
                    fltk_floor, [str(fltk_floor)]))
        xclock = shutil.which("xclock") or "xclock"
        add(Program("xclock", "x11", "xclock -update 1", "", "0,0,160,160,000000,FFFFFF", xclock,
                    ["xclock", "-update", "1"]))
    return release / "x_probe", programs, skipped, keeper


def main(argv):
    settings = Settings(os.environ)
    out = settings.out
    for folder in ("raw", "logs", "runs"):
        shutil.rmtree(out / folder, ignore_errors=True)
        (out / folder).mkdir(parents=True)
    logs = out / "logs"

    if settings.windows_before is not None and not settings.windows_before.is_file():
        print("BENCH_WINDOWS_BEFORE names no file: %s" % settings.windows_before, file=sys.stderr)
        return 2
    probe, programs, skipped, keeper = build(settings)
    if not programs:
        print("nothing to measure: BENCH_ONLY=%s" % " ".join(settings.only), file=sys.stderr)
        return 2

    session = Session(logs)
    session.keeper_exe = keeper
    bench = Bench(settings, probe, programs, session)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    try:
        note("Xvfb and openbox")
        session.start_x()
        if settings.wants("windows"):
            prepare_wine_prefix(out / "wine-prefix", logs)
            session.start_wine()
        if any(p.bus is not None for p in programs.values()):
            note("a session bus with the accessibility bus")
            session.start_bus()

        note("warm-up: one start of each program")
        for program in programs.values():
            bench.start_only(program, timed=False)

        note("start-up: %d rounds" % settings.starts)
        for r in range(settings.starts):
            for program in bench.rotated(r):
                bench.start_only(program)

        note("measured runs: %d rounds of %g s + %g s" % (settings.runs, settings.settle,
                                                          settings.cpu_seconds))
        for r in range(settings.runs):
            for program in bench.rotated(r):
                bench.measured(program)

        if settings.trace_runs > 0:
            note("traced runs: %d rounds (X Damage and RECORD; wineserver -d1)" %
                 settings.trace_runs)
            if settings.wants("windows"):
                session.start_wine("-d1")
                for program in programs.values():
                    if program.kind == "wine":
                        bench.start_only(program, timed=False)
            for r in range(settings.trace_runs):
                for program in bench.rotated(r):
                    bench.traced(program)

        if settings.instruction_seconds > 0:
            counted = [p for p in programs.values() if p.kind == "x11" and p.id != "xclock"]
            note("instructions a tick: callgrind over %g s of each of %s" % (
                settings.instruction_seconds, ", ".join(p.id for p in counted)))
            for program in counted:
                bench.instructions(program)
    except (NoWindow, RuntimeError) as failure:
        print(failure, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    finally:
        bench.abandon()
        session.end()

    print("\n".join(table(settings, programs, skipped, out / "raw")), flush=True)

    print(flush=True)
    note("Google Benchmark of the remaining-time text")
    return subprocess.run([str(ROOT / "build/linux-release/bench/remaining_text_bench"),
                           *argv]).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
