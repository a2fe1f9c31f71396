#!/usr/bin/env python3
"""The menu's launcher, morvane-sticker-launch, in a sandbox of its own: the program beside it is
a stub that tells the folder it was started in, and the desktop's dialog tools are stubs that
tell the message they were given; its autostart entry is written, read back as a desktop reads
it and started. No display is needed.

Usage: launch_test.py PATH/TO/launch.sh
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = ""
# What a launcher that takes an unset HOME for an empty one makes.
ROOT_FOLDER = "/.local/share/morvane-sticker"
ROOT_FOLDER_THERE = os.path.exists(ROOT_FOLDER)

# The tools the launcher calls besides the shell's own, taken from the system.
SYSTEM_TOOLS = ("mkdir", "dirname", "rm", "mv", "sed")
DIALOG_TOOLS = ("zenity", "kdialog", "xmessage", "notify-send")


def write_script(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


class Sandbox:
    """A folder with bin/ (the launcher and the stub program), tools/ (the PATH) and home/."""

    def __init__(self, root, dialogs=(), program_beside=True, program_on_path=False):
        self.root = root
        self.bin = os.path.join(root, "bin")
        self.tools = os.path.join(root, "tools")
        self.home = os.path.join(root, "home")
        for folder in (self.bin, self.tools, self.home):
            os.makedirs(folder)
        shutil.copy(LAUNCHER, os.path.join(self.bin, "morvane-sticker-launch"))
        os.chmod(os.path.join(self.bin, "morvane-sticker-launch"), 0o755)
        stub = 'pwd >"$LAUNCH_TEST_RAN"\n'
        if program_beside:
            write_script(os.path.join(self.bin, "morvane-sticker"), stub)
        if program_on_path:
            write_script(os.path.join(self.tools, "morvane-sticker"), stub)
        for tool in SYSTEM_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.tools, tool))
        for tool in dialogs:
            write_script(os.path.join(self.tools, tool),
                         f'printf "%s\\n" {tool} "$@" >"$LAUNCH_TEST_DIALOG"\n')
        self.ran = os.path.join(root, "ran")
        self.dialog = os.path.join(root, "dialog")

    def run(self, how, env, cwd=None, args=()):
        """Runs the launcher by an absolute path, a relative one or its name on the PATH, with
        only `env` (and the stubs' own variables) in its environment."""
        if how == "absolute":
            command = [os.path.join(self.bin, "morvane-sticker-launch")]
        elif how == "relative":
            command = ["bin/morvane-sticker-launch"]
            cwd = cwd or self.root
        else:
            command = ["morvane-sticker-launch"]
        environment = {"PATH": self.tools + (os.pathsep + self.bin if how == "path" else ""),
                       "LAUNCH_TEST_RAN": self.ran, "LAUNCH_TEST_DIALOG": self.dialog}
        environment.update(env)
        return subprocess.run(command + list(args), env=environment, cwd=cwd or self.root, timeout=30,
                              capture_output=True, text=True, check=False)

    def started_in(self):
        if not os.path.exists(self.ran):
            return None
        with open(self.ran, encoding="utf-8") as ran:
            return ran.read().strip()

    def dialog_lines(self):
        if not os.path.exists(self.dialog):
            return None
        with open(self.dialog, encoding="utf-8") as dialog:
            return dialog.read().splitlines()


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="launch-test-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def sandbox(self, name, **options):
        return Sandbox(os.path.join(self.root, name), **options)

    def test_starts_the_program_in_the_data_folder(self):
        # (name, how it is run, environment with @HOME@ and @DATA@ for the sandbox's folders, where
        # the program starts, relative to the sandbox)
        cases = [
            ("absolute path, default folder", "absolute", {"HOME": "@HOME@"},
             "home/.local/share/morvane-sticker"),
            ("relative path", "relative", {"HOME": "@HOME@"}, "home/.local/share/morvane-sticker"),
            ("name on the PATH", "path", {"HOME": "@HOME@"}, "home/.local/share/morvane-sticker"),
            ("absolute XDG_DATA_HOME", "absolute", {"HOME": "@HOME@", "XDG_DATA_HOME": "@DATA@"},
             "data/morvane-sticker"),
            ("XDG_DATA_HOME only", "relative", {"XDG_DATA_HOME": "@DATA@"},
             "data/morvane-sticker"),
            ("relative XDG_DATA_HOME is ignored", "relative",
             {"HOME": "@HOME@", "XDG_DATA_HOME": "data"}, "home/.local/share/morvane-sticker"),
            ("empty XDG_DATA_HOME is ignored", "absolute", {"HOME": "@HOME@", "XDG_DATA_HOME": ""},
             "home/.local/share/morvane-sticker"),
            ("folder with blanks and a quote", "relative",
             {"HOME": "@HOME@", "XDG_DATA_HOME": "@DATA@/my 'data'"},
             "data/my 'data'/morvane-sticker"),
        ]
        for name, how, env, expected in cases:
            with self.subTest(name):
                box = self.sandbox(name.replace(" ", "-").replace("'", ""), dialogs=DIALOG_TOOLS)
                data = os.path.join(box.root, "data")
                environment = {key: value.replace("@HOME@", box.home).replace("@DATA@", data)
                               for key, value in env.items()}
                result = box.run(how, environment)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(box.started_in(), os.path.join(box.root, expected))
                self.assertIsNone(box.dialog_lines())
                # A relative XDG_DATA_HOME made nothing where the launcher was started.
                if env.get("XDG_DATA_HOME") == "data":
                    self.assertFalse(os.path.exists(data))

    def test_program_only_on_the_path(self):
        box = self.sandbox("on-path", program_beside=False, program_on_path=True)
        result = box.run("absolute", {"HOME": box.home})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(box.started_in(),
                         os.path.join(box.home, ".local/share/morvane-sticker"))

    def test_a_failure_is_shown_on_the_desktop_and_starts_nothing(self):
        # (name, environment, program beside, what the message says)
        cases = [
            ("XDG_DATA_HOME is a file", {"HOME": "@HOME@", "XDG_DATA_HOME": "@FILE@"}, True,
             "the folder @FILE@/morvane-sticker cannot be made: Not a directory."),
            ("the data folder is a file", {"HOME": "@HOME@", "XDG_DATA_HOME": "@ROOT@/taken"}, True,
             "the folder @ROOT@/taken/morvane-sticker cannot be made: File exists."),
            ("HOME and XDG_DATA_HOME unset", {}, True,
             "neither HOME nor XDG_DATA_HOME names a folder, so there is no place for the "
             "settings."),
            ("relative HOME", {"HOME": "home"}, True,
             "neither HOME nor XDG_DATA_HOME names a folder, so there is no place for the "
             "settings."),
            ("no program", {"HOME": "@HOME@"}, False,
             "the program morvane-sticker was not found beside @ROOT@/bin/morvane-sticker-launch "
             "or on the PATH."),
        ]
        for name, env, beside, said in cases:
            for dialog in DIALOG_TOOLS + ("none",):
                with self.subTest(name, dialog=dialog):
                    box = self.sandbox(f"{name}-{dialog}".replace(" ", "-"),
                                       dialogs=() if dialog == "none" else (dialog,),
                                       program_beside=beside)
                    afile = os.path.join(box.root, "afile")
                    with open(afile, "w", encoding="utf-8"):
                        pass
                    os.makedirs(os.path.join(box.root, "taken"))
                    with open(os.path.join(box.root, "taken/morvane-sticker"), "w",
                              encoding="utf-8"):
                        pass

                    def fill(text, box=box, afile=afile):
                        return (text.replace("@HOME@", box.home).replace("@FILE@", afile)
                                .replace("@ROOT@", box.root))
                    environment = {key: fill(value) for key, value in env.items()}
                    result = box.run("absolute", environment)
                    self.assertEqual(result.returncode, 1)
                    self.assertIsNone(box.started_in())
                    self.assertEqual(result.stderr, f"morvane-sticker-launch: {fill(said)}\n")
                    lines = box.dialog_lines()
                    if dialog == "none":
                        self.assertIsNone(lines)
                        continue
                    self.assertIsNotNone(lines)
                    self.assertEqual(lines[0], dialog)
                    self.assertIn("Morvane Sticker cannot start: " + fill(said), lines)
                    # Nothing was made at the root of the file system (a launcher that makes
                    # it leaves it empty: it goes again) or elsewhere.
                    if not ROOT_FOLDER_THERE and os.path.isdir(ROOT_FOLDER):
                        os.removedirs(ROOT_FOLDER)
                        self.fail(f"the launcher made {ROOT_FOLDER}")
                    self.assertFalse(os.path.exists(os.path.join(box.root, "home/.local")))


def exec_arguments(line):
    """The arguments of a desktop entry's Exec value as a desktop starts them: the file's own
    escapes undone, then the Exec quoting (double quotes, a backslash before `"`, `` ` ``, `$`
    and a backslash), `%%` a percent sign."""
    value = line.replace("\\\\", "\x00").replace("\\s", " ").replace("\x00", "\\")
    args, current, quoted, i, started = [], "", False, 0, False
    while i < len(value):
        char = value[i]
        if quoted and char == "\\" and i + 1 < len(value):
            current += value[i + 1]
            i += 2
            continue
        if char == '"':
            quoted = not quoted
            started = True
        elif char == " " and not quoted:
            if started or current:
                args.append(current)
            current, started = "", False
        elif char == "%" and value[i + 1:i + 2] == "%":
            current += "%"
            i += 1
        else:
            current += char
        i += 1
    if started or current:
        args.append(current)
    return args


def entry_values(path):
    with open(path, encoding="utf-8") as entry:
        lines = entry.read().splitlines()
    return lines[0], dict(line.split("=", 1) for line in lines[1:])


class AutostartTest(unittest.TestCase):
    """--autostart on writes an XDG autostart entry that starts the sticker in its data folder
    through this launcher; off removes it."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="autostart-test-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_on_writes_an_entry_that_starts_the_launcher_and_off_removes_it(self):
        # (name, sandbox folder, how the launcher is run, environment with @HOME@ and @CONFIG@,
        # where the entry goes, relative to the sandbox)
        entry = "autostart/morvane-sticker.desktop"
        cases = [
            ("default under HOME", "plain", "absolute", {"HOME": "@HOME@"},
             "home/.config/" + entry),
            ("absolute XDG_CONFIG_HOME", "plain", "absolute",
             {"HOME": "@HOME@", "XDG_CONFIG_HOME": "@CONFIG@"}, "config/" + entry),
            ("XDG_CONFIG_HOME only", "plain", "path", {"XDG_CONFIG_HOME": "@CONFIG@"},
             "config/" + entry),
            ("relative XDG_CONFIG_HOME is ignored", "plain", "relative",
             {"HOME": "@HOME@", "XDG_CONFIG_HOME": "config"}, "home/.config/" + entry),
            ("empty XDG_CONFIG_HOME is ignored", "plain", "absolute",
             {"HOME": "@HOME@", "XDG_CONFIG_HOME": ""}, "home/.config/" + entry),
            ("launcher in a folder with blanks, quotes, $, ` and %", "my 'odd\" $dir` 100%",
             "relative", {"HOME": "@HOME@"}, "home/.config/" + entry),
            ("launcher in a folder with a backslash", "back\\slash", "path", {"HOME": "@HOME@"},
             "home/.config/" + entry),
        ]
        validate = shutil.which("desktop-file-validate")
        for name, folder, how, env, where in cases:
            with self.subTest(name):
                box = Sandbox(os.path.join(self.root, str(len(os.listdir(self.root))), folder))
                config = os.path.join(box.root, "config")
                environment = {key: value.replace("@HOME@", box.home).replace("@CONFIG@", config)
                               for key, value in env.items()}
                result = box.run(how, environment, args=("--autostart", "on"))
                self.assertEqual(result.returncode, 0, result.stderr)
                path = os.path.join(box.root, where)
                self.assertEqual(result.stdout, f"The sticker starts at log-in ({path}).\n")
                group, values = entry_values(path)
                self.assertEqual(group, "[Desktop Entry]")
                self.assertEqual(values["Type"], "Application")
                self.assertEqual(values["Name"], "Morvane Sticker")
                self.assertEqual(values["Terminal"], "false")
                launcher = os.path.join(box.bin, "morvane-sticker-launch")
                command = exec_arguments(values["Exec"])
                self.assertEqual(command, [launcher])
                if validate:
                    checked = subprocess.run([validate, path], capture_output=True, text=True,
                                             check=False)
                    self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                self.assertEqual(os.listdir(os.path.dirname(path)), ["morvane-sticker.desktop"])
                if env.get("XDG_CONFIG_HOME") == "config":
                    self.assertFalse(os.path.exists(config))
                # The desktop starts the entry at log-in: the sticker starts in its data folder.
                started = subprocess.run(command, env={"HOME": box.home, "PATH": box.tools,
                                                       "LAUNCH_TEST_RAN": box.ran},
                                         cwd="/", timeout=30, check=False)
                self.assertEqual(started.returncode, 0)
                self.assertEqual(box.started_in(),
                                 os.path.join(box.home, ".local/share/morvane-sticker"))
                # On again replaces the entry; off removes it, and off again is no error.
                self.assertEqual(box.run(how, environment, args=("--autostart", "on")).returncode, 0)
                for _ in range(2):
                    result = box.run(how, environment, args=("--autostart", "off"))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout,
                                     f"The sticker no longer starts at log-in ({path} removed).\n")
                    self.assertFalse(os.path.exists(path))

    def test_misuse_and_no_place_say_why_and_start_nothing(self):
        # (name, arguments, environment, status, error output)
        usage = "usage: morvane-sticker-launch [--autostart on|off]\n"
        cases = [
            ("no switch", ["--autostart"], {"HOME": "@HOME@"}, 2, usage),
            ("unknown switch", ["--autostart", "yes"], {"HOME": "@HOME@"}, 2, usage),
            ("one argument too many", ["--autostart", "on", "x"], {"HOME": "@HOME@"}, 2, usage),
            ("unknown option", ["--help"], {"HOME": "@HOME@"}, 2, usage),
            ("no HOME, no XDG_CONFIG_HOME", ["--autostart", "on"], {}, 1,
             "morvane-sticker-launch: neither HOME nor XDG_CONFIG_HOME names a folder, so there "
             "is no place for the autostart entry.\n"),
            ("XDG_CONFIG_HOME is a file", ["--autostart", "on"], {"XDG_CONFIG_HOME": "@FILE@"}, 1,
             "morvane-sticker-launch: the folder @FILE@/autostart cannot be made: "
             "Not a directory.\n"),
        ]
        for name, args, env, status, said in cases:
            with self.subTest(name):
                box = Sandbox(os.path.join(self.root, name.replace(" ", "-")))
                afile = os.path.join(box.root, "afile")
                with open(afile, "w", encoding="utf-8"):
                    pass
                environment = {key: value.replace("@HOME@", box.home).replace("@FILE@", afile)
                               for key, value in env.items()}
                result = box.run("absolute", environment, args=args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr, said.replace("@FILE@", afile))
                self.assertIsNone(box.started_in())
                self.assertFalse(os.path.exists(os.path.join(box.home, ".config")))


if __name__ == "__main__":
    LAUNCHER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
