"""Checks of the sessions the real-window tests run in (tests/rig/session.py), against real X
servers and window managers: what a session's start leaves running and its stop ends, a start
whose window manager fails, a window manager replaced by a test, and a process that took the
number of one of the session's. Run with `python3 -m unittest rig.session_test` from tests/."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest
import warnings

from rig import session


def alive(pid):
    return session.running(int(pid))


class SessionTest(unittest.TestCase):
    def setUp(self):
        # The session's processes outlive the objects that started them, by design.
        warnings.simplefilter("ignore", ResourceWarning)
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="morvane-session-test."))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, name, wm="openbox", **options):
        folder = self.folder / name
        self.addCleanup(session.stop, folder, True)
        return folder, session.start(folder, wm, **options)

    def test_start_leaves_a_managed_display_and_stop_ends_all_of_it(self):
        folder, variables = self.start("plain", bus=True)
        env = session.environment(folder)
        self.assertEqual(env["DISPLAY"], variables["SESSION_DISPLAY"])
        dpy = session.open_display(env["DISPLAY"], 5)
        self.assertIsNotNone(dpy)
        self.assertIsNotNone(session.wm_check_window(dpy))
        self.assertEqual((dpy.screen().width_in_pixels, dpy.screen().height_in_pixels),
                         session.SCREEN)
        dpy.close()
        self.assertEqual(subprocess.run(
            ["dbus-send", f"--bus={env['DBUS_SESSION_BUS_ADDRESS']}", "--print-reply",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetId"], capture_output=True, timeout=10).returncode, 0)
        pids = [variables[key] for key in ("SESSION_XVFB_PID", "SESSION_WM_PID",
                                           "SESSION_BUS_PID")]
        self.assertTrue(all(alive(pid) for pid in pids))

        session.stop(folder, quiet=True)
        self.assertTrue(session.wait_until(session.END_SECONDS,
                                           lambda: not any(alive(pid) for pid in pids)),
                        [session.command_line(int(pid)) for pid in pids if alive(pid)])
        self.assertIsNone(session.read_env(folder))
        self.assertIsNone(session.environment(folder))

    def test_sessions_started_together_each_have_a_display_of_their_own(self):
        first = self.start("first")[1]["SESSION_DISPLAY"]
        second = self.start("second")[1]["SESSION_DISPLAY"]
        self.assertNotEqual(first, second)

    def test_a_window_manager_that_ends_fails_the_start_at_once_and_leaves_nothing(self):
        session.WINDOW_MANAGERS["ends-at-once"] = session.WindowManager("false", replace=None)
        self.addCleanup(session.WINDOW_MANAGERS.pop, "ends-at-once")
        servers = []
        real_start_xvfb = session.start_xvfb

        def start_xvfb(*arguments, **options):
            display, process = real_start_xvfb(*arguments, **options)
            servers.append(process)
            return display, process

        session.start_xvfb = start_xvfb
        self.addCleanup(setattr, session, "start_xvfb", real_start_xvfb)
        folder = self.folder / "failing"
        began = time.monotonic()
        with self.assertRaises(session.SessionError) as raised:
            session.start(folder, "ends-at-once")
        self.assertLess(time.monotonic() - began, session.WM_SECONDS / 2)
        self.assertIn("ended with status 1", str(raised.exception))
        self.assertIn(str(folder / "logs" / "ends-at-once.log"), str(raised.exception))
        self.assertIsNone(session.read_env(folder))
        self.assertEqual(len(servers), 1)
        self.assertIsNotNone(servers[0].wait(session.END_SECONDS))

    def test_an_unknown_window_manager_is_named_in_the_failure(self):
        with self.assertRaises(session.SessionError) as raised:
            session.start(self.folder / "unknown", "no-such-wm")
        self.assertIn("no window manager called no-such-wm", str(raised.exception))

    def test_a_replacing_window_manager_takes_over_and_ends_with_the_session(self):
        folder, variables = self.start("replaced", wm="metacity")
        dpy = session.open_display(variables["SESSION_DISPLAY"], 5)
        before = session.wm_check_window(dpy)
        replacing = session.restart_wm(folder)
        self.assertNotEqual(session.wm_check_window(dpy), before)
        dpy.close()
        self.assertIn(str(replacing), (folder / "wm-pids").read_text().split())
        self.assertTrue(alive(replacing))
        session.stop(folder, quiet=True)
        self.assertTrue(session.wait_until(session.END_SECONDS, lambda: not alive(replacing)))

    def test_stop_leaves_alone_a_process_that_took_a_number_of_the_session(self):
        folder, variables = self.start("reused")
        stranger = subprocess.Popen(["sleep", "60"], start_new_session=True)
        self.addCleanup(stranger.kill)
        env = (folder / "session.env").read_text().replace(
            f"SESSION_WM_PID={variables['SESSION_WM_PID']}", f"SESSION_WM_PID={stranger.pid}")
        (folder / "session.env").write_text(env)
        (folder / "wm-pids").write_text(f"{os.getpid()}\n")
        session.end_group(int(variables["SESSION_WM_PID"]), "openbox")
        session.stop(folder, quiet=True)
        self.assertIsNone(stranger.poll())
        self.assertTrue(alive(os.getpid()))


if __name__ == "__main__":
    unittest.main()
