"""The bench's statistics on small sets of figures whose medians and ratios are known."""

import tempfile
import unittest
from pathlib import Path

import bench
import stats


def programs(**figures_of):
    """The bench's five programs, with the given figures ({id: {figure: [values]}})."""
    found = {}
    for id, kind, title, floor in [
        ("windows", "wine", "Windows program", "win32_floor"),
        ("win32_floor", "wine", "Win32 floor", ""),
        ("linux", "x11", "Linux program", "fltk_floor"),
        ("fltk_floor", "x11", "FLTK floor", "xclock"),
        ("xclock", "x11", "xclock -update 1", ""),
    ]:
        found[id] = stats.Program(id, kind, title, floor, figures_of.get(id, {}))
    return found


class Median(unittest.TestCase):
    def test_middle_of_odd_and_mean_of_even_counts_in_any_order(self):
        for values, expected in [
            ([7.0], 7.0),
            ([3.0, 1.0, 2.0], 2.0),
            ([4.0, 1.0, 3.0, 2.0], 2.5),
            ([10.0, 2.0], 6.0),
            ([0.129, 0.145, 0.131, 0.2, 0.128], 0.131),
            # Numbers, not texts: "9" sorts after "10" as text.
            ([9.0, 10.0, 11.0], 10.0),
        ]:
            with self.subTest(values=values):
                self.assertAlmostEqual(stats.median(values), expected)

    def test_no_values_have_no_median(self):
        self.assertIsNone(stats.median([]))


class Cells(unittest.TestCase):
    def test_ratio_to_the_floor_and_to_the_floors_floor(self):
        found = programs(linux={"start": [0.0208, 0.0210, 0.0200]},
                         fltk_floor={"start": [0.0150, 0.0151]}, xclock={"start": [0.075]})
        self.assertEqual(stats.cell(found, found["linux"], "start", "%.3f"),
                         "0.021 (1.38× FLTK, 0.28× xclock)")
        self.assertEqual(stats.cell(found, found["fltk_floor"], "start", "%.3f"),
                         "0.015 (0.20× xclock)")
        self.assertEqual(stats.cell(found, found["xclock"], "start", "%.3f"), "0.075")

    def test_a_floor_without_the_figure_or_with_none_of_it_gives_no_ratio(self):
        found = programs(linux={"cpu": [11.0]}, fltk_floor={"cpu": [0.0]}, xclock={"cpu": [18.0]},
                         windows={"cpu": [27.8]})
        # FLTK's zero is no base; xclock's figure still is.
        self.assertEqual(stats.cell(found, found["linux"], "cpu", "%.1f"), "11.0 (0.61× xclock)")
        self.assertEqual(stats.cell(found, found["windows"], "cpu", "%.1f"), "27.8")

    def test_a_figure_never_measured_is_a_dash(self):
        found = programs(fltk_floor={"start": [0.015]})
        self.assertEqual(stats.cell(found, found["linux"], "start", "%.3f"), stats.MISSING)

    def test_signed_and_whole_formats(self):
        found = programs(windows={"growth": [0.0], "size": [162304]},
                         win32_floor={"growth": [2.0, 3.0], "size": [15360]})
        for id, figure, fmt, expected in [
            ("windows", "growth", "%+.0f", "+0 (0.00× Win32)"),
            ("win32_floor", "growth", "%+.0f", "+2"),
            ("windows", "size", "%d", "162304 (10.57× Win32)"),
        ]:
            with self.subTest(id=id, figure=figure):
                self.assertEqual(stats.cell(found, found[id], figure, fmt), expected)


class Table(unittest.TestCase):
    def test_header_and_a_row_of_one_kind_leave_the_others_empty(self):
        found = programs(windows={"wm_timer": [63.0]}, win32_floor={"wm_timer": [63.0]})
        self.assertEqual(stats.header(found), [
            "| | Windows program | Win32 floor | Linux program | FLTK floor | xclock -update 1 |",
            "| --- | --- | --- | --- | --- | --- |"])
        self.assertEqual(stats.row(found, "WM_TIMER per minute", "wm_timer", "%.0f", "wine"),
                         "| WM_TIMER per minute | 63 (1.00× Win32) | 63 | | | |")

    def test_most_frequent_requests_first_by_number(self):
        counts = [("99.0", "Aa"), ("120.0", "PutImage"), ("99.0", "Zz"), ("7.5", "Sync")]
        self.assertEqual(stats.top_requests(counts), "PutImage 120.0, Zz 99.0, Aa 99.0, Sync 7.5")
        self.assertEqual(stats.top_requests(counts, limit=1), "PutImage 120.0")


class ServerTrace(unittest.TestCase):
    # A wineserver -d1 log: thread 0030 is the program's (its Unix process 4242), 0040 another
    # program's; the span counted starts at the line marked.
    LOG = """0030: init_first_thread( unix_pid=4242, unix_tid=4242, debug_level=0 )
0040: init_first_thread( unix_pid=999, unix_tid=999, debug_level=0 )
0030: get_message( flags=00000000, get_win=0, get_first=0, get_last=ffffffff )
0030: get_message() = 0 { win=00010020, msg=00000113, wparam=1 }
SPAN
0030: get_message( flags=00000001, get_win=0, get_first=0, get_last=ffffffff )
0030: get_message() = 0 { win=00010020, msg=00000113, wparam=1 }
0030: get_message( flags=00000003, get_win=0, get_first=0, get_last=ffffffff )
0030: get_message() = 0 { win=00010020, msg=0000000f, wparam=0 }
0030: get_message( flags=00000002, get_win=0, get_first=0, get_last=ffffffff )
0030: get_message() = 0 { win=00010020, msg=00000113, wparam=1 }
0030: *signal* signal=19
0030: set_cursor( flags=00000000 )
0030: set_cursor() = 0 { prev_handle=0 }
0040: get_message( flags=00000001, get_win=0, get_first=0, get_last=ffffffff )
0040: get_message() = 0 { win=00010030, msg=00000113, wparam=1 }
"""

    def test_counts_the_programs_own_requests_and_the_messages_it_took_off_its_queue(self):
        with tempfile.TemporaryDirectory() as folder:
            log = Path(folder, "wineserver.log")
            log.write_text(self.LOG)
            start = self.LOG.index("SPAN\n") + len("SPAN\n")
            counts = bench.count_server_trace(log, 4242, start, len(self.LOG))
        # A peek (flags without PM_REMOVE) takes nothing; another process's thread is not ours.
        self.assertEqual((counts["timers"], counts["paints"], counts["requests"]), (1, 1, 4))
        self.assertEqual(counts["by_name"], {"get_message": 3, "set_cursor": 1})


if __name__ == "__main__":
    unittest.main()
