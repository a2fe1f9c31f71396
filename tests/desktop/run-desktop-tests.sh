#!/usr/bin/env bash
# Real-window tests of the program: runs it in an Xvfb of its own with openbox as the window
# manager, drives it with real mouse and key events through the X server and checks what a person
# sees: windows, titles, places, sizes, pixels, window-manager states and the settings file. Two
# targets share the driver and the scenarios: the Linux program, run natively, and the Windows
# program, run under Wine.
#
# Usage: tests/desktop/run-desktop-tests.sh linux PATH/TO/morvane-sticker OUTPUT-DIR
#        tests/desktop/run-desktop-tests.sh wine PATH/TO/morvane-sticker.exe OUTPUT-DIR
# A scenario also fails on any report of the program's sanitizer build, and with
# DESKTOP_TESTS_VALGRIND=1 the Linux program runs under valgrind (suppressions in valgrind.supp).
# Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed" at the end;
# exits non-zero when anything failed. Screenshots go to OUTPUT-DIR/screenshots/, the screen at
# a failure to OUTPUT-DIR/failures/<scenario>.png, logs to OUTPUT-DIR/logs/.
# shellcheck source-path=SCRIPTDIR
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"

# The scenarios (tests/desktop/*.py on tests/rig/scenario.py, listed by
# tests/desktop/catalogue.py), each played by rig.scenario.
rig_python() { PYTHONPATH=$RIG_DIR /usr/bin/python3 "$@"; }
declare -A PY_MODULE_OF=()
SCENARIOS=() LINUX_SCENARIOS=() WINE_SCENARIOS=() WM_SCENARIOS=() FONT_SCENARIOS=()
catalogue=$(rig_python -m desktop.catalogue) || setup_failed "the Python scenarios could not be listed"
while read -r list name module; do
  PY_MODULE_OF[$name]=$module
  case $list in
    SCENARIOS) SCENARIOS+=("$name") ;;
    LINUX_SCENARIOS) LINUX_SCENARIOS+=("$name") ;;
    WINE_SCENARIOS) WINE_SCENARIOS+=("$name") ;;
    WM_SCENARIOS) WM_SCENARIOS+=("$name") ;;
    FONT_SCENARIOS) FONT_SCENARIOS+=("$name") ;;
  esac
done <<<"$catalogue"
is_python_scenario() { [[ -n "${PY_MODULE_OF[$1]:-}" ]]; }

# chosen_scenarios KIND: the scenarios of a run on KIND, one a line. Under valgrind the
# scenarios that both programs share run, the main paths; under another window manager than
# openbox, the window manager's part.
chosen_scenarios() {
  local chosen
  if [[ -n "${DESKTOP_TESTS_VALGRIND:-}" ]]; then
    chosen=("${SCENARIOS[@]}")
  elif [[ $1 == wine ]]; then
    chosen=("${SCENARIOS[@]}" "${WINE_SCENARIOS[@]}" "${FONT_SCENARIOS[@]}")
  else
    chosen=("${SCENARIOS[@]}" "${LINUX_SCENARIOS[@]}" "${FONT_SCENARIOS[@]}")
  fi
  [[ ${DESKTOP_WM:-openbox} == openbox ]] || chosen=("${WM_SCENARIOS[@]}")
  printf '%s\n' "${chosen[@]}"
}

# --list KIND: the names of the scenarios a run would play (CTest makes a test of each).
if [[ "${1:-}" == --list && ($# == 2) && ("$2" == linux || "$2" == wine) ]]; then
  chosen_scenarios "$2"
  exit 0
fi

if (($# != 3)) || [[ "$1" != linux && "$1" != wine ]]; then
  echo "usage: $0 linux|wine PATH/TO/PROGRAM OUTPUT-DIR | --list linux|wine" >&2
  exit 2
fi

KIND=$1
mkdir -p "$3"
OUT=$(cd "$3" && pwd)
EXE=$(realpath -m "$2")
EXE_CLASS=$(basename "$EXE" | tr '[:upper:]' '[:lower:]')
EXE_CLASS=${EXE_CLASS//./\\.}
export KIND OUT EXE EXE_CLASS

[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
# DESKTOP_WM names another window manager than openbox (the Linux program only): the
# window-manager scenarios run under it.
WM=${DESKTOP_WM:-openbox}
tools=(Xvfb "${WM%-composited}" xdotool xwininfo xprop xdpyinfo xkill import convert compare
  xlogo tesseract localedef)
if [[ $KIND == wine ]]; then
  tools+=(wine wineboot wineserver xrandr x86_64-w64-mingw32-gcc)
fi
need_tools "${tools[@]}"

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-$KIND.XXXXXX")
# REALWINDOW_SESSION names the folder of a session that tests/lib/fixture.sh started (CTest's
# fixture, OUTPUT-DIR as well), which this run joins and leaves running; its runs add to its
# screenshots, failures and logs. Otherwise the run starts its own.
if [[ -z "${REALWINDOW_SESSION:-}" ]]; then
  rm -rf "$OUT/failures" "$OUT/screenshots" "$OUT/logs"
fi
mkdir -p "$OUT/logs"

cleanup() {
  local pid
  local name
  name=$(basename "$EXE")
  cat "$RUN_DIR"/*/pid 2>/dev/null | while read -r pid; do end_if_still "$pid" "$name"; done
  end_session
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------------
# The Linux target: the stand-in opener that the program finds first on its PATH.

prepare_linux() {
  STANDIN_BIN="$RUN_DIR/bin"
  make_standin_opener "$STANDIN_BIN"
  export STANDIN_BIN
}

stage_start=$(date +%s)
# The screen's own resolution is 96 DPI, as a desktop's usually is; a scenario that wants another
# sets Xft.dpi.
if [[ -n "${REALWINDOW_SESSION:-}" ]]; then
  attach_session "$REALWINDOW_SESSION" || setup_failed "no session running in $REALWINDOW_SESSION"
  [[ $WM_NAME == "$WM" ]] || setup_failed "the session runs $WM_NAME, not $WM"
  [[ $KIND == linux || -n "${WINEPREFIX:-}" ]] || setup_failed "the session has no Wine prefix"
else
  # A session of the run's own, in OUTPUT-DIR/session (its logs in session/logs/).
  session_options=()
  [[ $KIND == wine ]] && session_options=(wine)
  start_session "$OUT/session" "$WM" "${session_options[@]}" ||
    setup_failed "the session did not start (see session/logs/)"
fi
# A scenario that starts a window manager in place of the first one does so in the session's
# folder (tests/rig/scenario.py, restart_wm), whose end ends it too.
export SESSION_DIR
if [[ $KIND == wine ]]; then
  # Once per session: the runs that join it find the check made.
  if [[ -n "${DESKTOP_TESTS_WINE_HEAP:-}" && ! -f "$OUT/logs/heap-fault.checked" ]]; then
    # The check must be seen to work: a program that frees a block twice is reported.
    heap_report=$(rig_python -m rig.scenario heap-check "$OUT" "$RUN_DIR") ||
      setup_failed "Wine's heap checking reported nothing for a block freed twice (logs/heap-fault.log)"
    echo "Wine's heap checking on: $heap_report"
    touch "$OUT/logs/heap-fault.checked"
  fi
else
  prepare_linux
  echo "Linux target on display $DISPLAY with $WM"
fi

# ---------------------------------------------------------------------------------------------
# Running the scenarios

passed=0
failed=0
run_scenario() {
  local name=$1 started
  local dir="$RUN_DIR/$name"
  started=$(now_ms)
  mkdir -p "$dir"
  settle_display 2>&1 | while read -r note; do echo "$(now_ms) $note" >>"$dir/steps.log"; done
  rig_python -m rig.scenario "${PY_MODULE_OF[$name]}" "$name" "$dir"
  report_scenario "$name" "$?" "$started" "$dir"
}

# DESKTOP_TESTS_ONLY="name ..." runs only the named scenarios (when working on one; CTest runs
# one at a time).
[[ -z "${DESKTOP_TESTS_VALGRIND:-}" ]] || need_tools valgrind
for scenario in ${DESKTOP_TESTS_ONLY:-$(chosen_scenarios "$KIND")}; do
  is_python_scenario "$scenario" || {
    echo "FAIL $scenario: no such scenario"
    failed=$((failed + 1))
    continue
  }
  run_scenario "$scenario"
done

echo "$KIND stage took $(($(date +%s) - stage_start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
