#!/usr/bin/python3
"""The package tests: take the release's packages (scripts/release.sh) and use them as a user
would: the Windows ZIP unpacked and run, the installer and its uninstaller under Wine, silently
and page by page, the Debian package's contents, lintian, and its program run from the unpacked
tree; and a second release from a copy of the sources in another folder, which must give the
same bytes. Real windows in the session's Xvfb with openbox, real key and pointer events; waits
on conditions, never for a fixed time.

For CTest (tests/realwindow/), one case a test, in the session of a fixture (REALWINDOW_SESSION,
tests/lib/fixture.sh: the display, openbox and the Wine prefix):
  run_package_tests.py --setup RELEASE-DIR OUTPUT-DIR      the window lister, the reference copy
      of the ZIP and the state the cases share, kept in OUTPUT-DIR/run; the second release and
      the release with --dirty start, to build while the cases run
  run_package_tests.py --case NAME RELEASE-DIR OUTPUT-DIR  the case NAME alone
  run_package_tests.py --cleanup RELEASE-DIR OUTPUT-DIR    ends the releases, removes run/
  run_package_tests.py --list [--alone]                    the cases' names (--alone: those that
      need neither the display nor the Wine prefix)
  run_package_tests.py RELEASE-DIR OUTPUT-DIR              every case, in a session of its own
Each case prints "PASS name" or "FAIL name: reason"; the exit status is 1 when one failed. In
OUTPUT-DIR: screenshots/ (the installer's pages, the sticker), failures/NAME.png (the screen at
a failure), logs/ (per case its steps with times, Wine's output, the windows last seen; the
releases' logs, lintian's and appstreamcli's reports; timings.txt)."""

import os
import shutil
import sys
import traceback

import packagelib as lib
import debian_cases
import reproducible_cases
import windows_cases

MODULES = (windows_cases, debian_cases, reproducible_cases)


def all_cases():
    return [(name, module) for module in MODULES for name in module.CASES]


def alone(name):
    return any(name in module.ALONE for module in MODULES)


def setup(package_run):
    """What the cases share, made once: in OUT/run/state.json."""
    package_run.need_packages()
    shutil.rmtree(package_run.dir, ignore_errors=True)
    for folder in ("failures", "screenshots", "logs"):
        shutil.rmtree(package_run.out / folder, ignore_errors=True)
    package_run.dir.mkdir(parents=True)
    package_run.logs.mkdir(parents=True, exist_ok=True)
    package_run.build_spy()
    package_run.unpack_reference()
    package_run.find_folders()
    package_run.state["publisher"] = lib.pe_string(package_run.reference / "morvane-sticker.exe",
                                                   "CompanyName")
    reproducible_cases.start_releases(package_run)
    package_run.save_state()
    print(f"package tests of {package_run.version} ready on display {os.environ['DISPLAY']}")


def cleanup(package_run):
    try:
        package_run.load_state()
    except lib.SetupFailed:
        pass
    reproducible_cases.end_releases(package_run)
    shutil.rmtree(package_run.dir, ignore_errors=True)
    print("package tests' state removed")


def play(package_run, name, module):
    """Runs case NAME; True when it passed."""
    case = lib.Case(package_run, name)
    started = lib.now_ms()
    reason = None
    try:
        if not alone(name):
            case.settle()
        getattr(module, name)(case)
    except lib.Failed as failure:
        reason = str(failure)
    except Exception:  # pylint: disable=broad-except
        reason = "the test itself failed: " + traceback.format_exc().strip().splitlines()[-1]
        case.log_file("traceback.txt", traceback.format_exc())
    if reason is not None and not alone(name):
        lib.x.screenshot(str(package_run.out / "failures" / f"{name}.png"))
    try:
        case.end()
    except Exception:  # pylint: disable=broad-except
        case.log_file("end-traceback.txt", traceback.format_exc())
    for file in ("steps.log", "wine.log", "windows.txt", "traceback.txt"):
        if (case.dir / file).is_file():
            shutil.copy(case.dir / file, package_run.logs / f"{name}.{file.split('.')[0]}")
    took = (lib.now_ms() - started) / 1000
    with open(package_run.logs / "timings.txt", "a", encoding="utf-8") as timings:
        timings.write(f"{name} {took:.1f} s\n")
    if reason is None:
        print(f"PASS {name}", flush=True)
        return True
    (case.dir / "reason").write_text(reason + "\n", encoding="utf-8")
    print(f"FAIL {name}: {reason}", flush=True)
    return False


def own_session(out):
    """A session of the run's own (for a run outside CTest), in OUT/session, on the first free
    display from :141 on, beside the other real-window tests."""
    folder = out / "session"
    try:
        lib.session.start(folder, "openbox", wine=True, base=141)
    except lib.session.SessionError as problem:
        raise lib.SetupFailed(f"the session did not start: {problem}") from problem
    return folder


def main(argv):
    if argv[:1] == ["--list"]:
        only_alone = argv[1:] == ["--alone"]
        for name, _ in all_cases():
            if alone(name) or not only_alone:
                print(name)
        return 0
    mode, name = "all", None
    if argv[:1] in (["--setup"], ["--cleanup"]):
        mode, argv = argv[0][2:], argv[1:]
    elif argv[:1] == ["--case"] and len(argv) >= 2:
        mode, name, argv = "case", argv[1], argv[2:]
    if len(argv) != 2:
        print("usage: run_package_tests.py [--setup | --case NAME | --cleanup] RELEASE-DIR "
              "OUTPUT-DIR | --list [--alone]", file=sys.stderr)
        return 2
    package_run = lib.Run(argv[0], argv[1])
    package_run.logs.mkdir(parents=True, exist_ok=True)
    session = None
    try:
        if mode == "cleanup":
            cleanup(package_run)
            return 0
        cases = dict(all_cases())
        if mode == "case":
            if name not in cases:
                raise lib.SetupFailed(f"no case {name}")
            package_run.need_packages()
            package_run.load_state()
            if not alone(name):
                package_run.attach(os.environ.get("REALWINDOW_SESSION", ""))
            return 0 if play(package_run, name, cases[name]) else 1
        if mode == "all":
            session = own_session(package_run.out)
            os.environ["REALWINDOW_SESSION"] = str(session)
        package_run.attach(os.environ.get("REALWINDOW_SESSION", ""))
        setup(package_run)
        if mode == "setup":
            return 0
        only = os.environ.get("PACKAGE_TESTS_ONLY", "").split()
        results = [play(package_run, case_name, module) for case_name, module in all_cases()
                   if not only or case_name in only]
        print(f"{results.count(True)} passed, {results.count(False)} failed")
        return 0 if all(results) else 1
    except lib.SetupFailed as failure:
        print(f"FAIL setup: {failure}")
        return 1
    finally:
        if mode == "all":
            cleanup(package_run)
            if session is not None:
                lib.session.stop(session)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
