"""The real-window scenarios written in Python, for the runner: the modules that hold them and,
in each, the lists it adds its scenarios to: SCENARIOS (both programs, and the Linux program under
valgrind), LINUX_SCENARIOS (the Linux program only), WINE_SCENARIOS (the Windows program only),
WM_SCENARIOS (the Linux program under each window manager of the matrix) and FONT_SCENARIOS
(both programs, in other fonts and locales).

`python3 -m desktop.catalogue` (PYTHONPATH naming tests/) prints "LIST NAME MODULE" for each
scenario of each list, in the order they run."""

import importlib
import sys

MODULES = [
    "desktop.scenarios",
    "desktop.wine_scenarios",
    "desktop.nested_scenarios",
    "desktop.desktop_scenarios",
    "desktop.linux_scenarios",
    "desktop.keyboard_scenarios",
    "desktop.font_scenarios",
]
LISTS = ["SCENARIOS", "LINUX_SCENARIOS", "WINE_SCENARIOS", "WM_SCENARIOS", "FONT_SCENARIOS"]


def entries():
    """(list, name, module) of every scenario, list by list, each in the modules' order."""
    modules = []
    for name in MODULES:
        try:
            modules.append((name, importlib.import_module(name)))
        except ModuleNotFoundError as missing:
            if missing.name != name:
                raise
    found = []
    for which in LISTS:
        for name, module in modules:
            for scenario in getattr(module, which, []):
                if not callable(getattr(module, scenario, None)):
                    raise LookupError(f"{name} lists {scenario} but does not define it")
                found.append((which, scenario, name))
    return found


if __name__ == "__main__":
    for line in entries():
        print(" ".join(line))
    sys.exit(0)
