# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# Helpers for the real-window tests: starting the program (natively or under Wine), finding its X
# windows by title and size, reading their pixels. Sourced by run-desktop-tests.sh after
# tests/lib/session.sh (waiting, geometry, titles, activation, input), tests/lib/scenario.sh
# (the steps log, failing) and tests/lib/sticker.sh (the sticker's shape, the settings file);
# expects DISPLAY, KIND, EXE, EXE_CLASS, OUT and SCENARIO_DIR (and for Wine the WINE* variables)
# to be set by it.

# How long anything may take before a scenario gives up.
START_TIMEOUT=30 # the program's first window (Wine may still be bringing its services up)
STEP_TIMEOUT=10  # a window appearing or going away after an input event

# ---------------------------------------------------------------------------------------------
# The program's process

# start_program: runs the program from the scenario's working directory, in the background,
# natively or under Wine; its pid goes to $SCENARIO_DIR/pid so that the runner can end it
# whatever happens. The Linux program finds the stand-in opener first on its PATH (or only
# PROGRAM_PATH when a scenario sets it) and reports its calls in $SCENARIO_DIR/opened.
start_program() {
  park_pointer
  step "start the program in $WORKDIR"
  if [[ $KIND == wine ]]; then
    # Under DESKTOP_TESTS_WINE_HEAP=1 Wine checks the program's heap and logs what it finds
    # (memory_reports fails the scenario on it).
    (cd "$WORKDIR" && WINEDEBUG=${PROGRAM_WINEDEBUG:-$WINEDEBUG} exec wine "$EXE") \
      >>"$SCENARIO_DIR/program.log" 2>&1 &
  else
    # A sanitizer build writes each report to a file of its own in the scenario's folder, and
    # under DESKTOP_TESTS_VALGRIND=1 valgrind its log (memory_reports fails the scenario on any
    # fault found). A scenario may run the program through a command of its own,
    # PROGRAM_LAUNCHER.
    local checker=()
    read -ra checker <<<"${PROGRAM_LAUNCHER:-}"
    if [[ -n "${DESKTOP_TESTS_VALGRIND:-}" ]]; then
      checker+=(valgrind --error-exitcode=99 --log-file="$SCENARIO_DIR/valgrind.%p"
        --suppressions="$HERE/valgrind.supp")
    fi
    (cd "$WORKDIR" && PATH=${PROGRAM_PATH:-$STANDIN_BIN:$PATH} OPENED_DIR="$SCENARIO_DIR/opened" \
      ASAN_OPTIONS="log_path=$SCENARIO_DIR/sanitizer:halt_on_error=1:detect_leaks=0" \
      UBSAN_OPTIONS="log_path=$SCENARIO_DIR/sanitizer:halt_on_error=1:print_stacktrace=1" \
      exec "${checker[@]}" "$EXE") >>"$SCENARIO_DIR/program.log" 2>&1 &
  fi
  PROGRAM_PID=$!
  echo "$PROGRAM_PID" >"$SCENARIO_DIR/pid"
}

# Wine's heap checking: parameter validation and tail and free checking of every heap block, with
# its errors and warnings, and nothing else, in the program's log.
WINE_HEAP_DEBUG=-all,err+heap,warn+heap
wine_heap_errors() { grep -E '^[0-9a-f:]*(err|warn):heap:' "$1"; }

# memory_reports DIR: prints the sanitizer's reports of the scenario's runs, the valgrind logs
# that hold an error (a stack, which valgrind prints only with one, or a count above 0, as a run
# that was ended by a signal has no summary) and the heap errors Wine reported for the Windows
# program (kept as DIR/wine-heap.log); fails when there is none.
memory_reports() {
  local file found=1
  if [[ -n "${DESKTOP_TESTS_WINE_HEAP:-}" ]]; then
    wine_heap_errors "$1/program.log" >"$1/wine-heap.log" 2>/dev/null || rm -f "$1/wine-heap.log"
  fi
  for file in "$1"/sanitizer.* "$1"/valgrind.* "$1"/wine-heap.log; do
    [[ -f "$file" ]] || continue
    if [[ "$file" == */valgrind.* ]] &&
      ! grep -qE '^==[0-9]+== +(at|by) 0x|ERROR SUMMARY: [1-9]' "$file"; then
      continue
    fi
    echo "$file"
    found=0
  done
  return "$found"
}

# True while the program's process runs.
program_running() { process_running "$PROGRAM_PID"; }
program_ended() { ! program_running; }

# ---------------------------------------------------------------------------------------------
# Windows

# The program's mapped top-level X windows (Wine names their class after the executable, the
# Linux program its instance).
program_windows() {
  if [[ $KIND == wine ]]; then
    xdotool search --onlyvisible --class "^${EXE_CLASS}\$" 2>/dev/null
  else
    xdotool search --onlyvisible --classname "^${EXE_CLASS}\$" 2>/dev/null
  fi
}

no_program_windows() { [[ -z "$(program_windows)" ]]; }

# find_titled TITLE: sets FOUND to the program's visible window whose title is exactly TITLE.
find_titled() {
  local id
  for id in $(program_windows); do
    if [[ "$(window_title "$id")" == "$1" ]]; then
      FOUND=$id
      return 0
    fi
  done
  return 1
}

# True when the program shows no window titled TITLE.
no_window_titled() { ! find_titled "$1"; }

# find_sized W H: sets FOUND to the program's visible window of about that size (within 4
# pixels), apart from the sticker: the about box, which the Windows program leaves untitled and
# the Linux program names by its heading.
find_sized() {
  local id
  for id in $(program_windows); do
    [[ "$id" != "${STICKER:-}" ]] || continue
    window_geometry "$id" || continue
    if ((WW >= $1 - 4 && WW <= $1 + 4 && WH >= $2 - 4 && WH <= $2 + 4)); then
      FOUND=$id
      return 0
    fi
  done
  return 1
}

# sticker_at X: the sticker is on the screen with its left edge at X.
sticker_at() { window_geometry "$STICKER" && ((WX == $1)); }

# Puts the pointer on the empty desktop, away from every window of the program.
park_pointer() { xdotool mousemove 1000 740; }

# ---------------------------------------------------------------------------------------------
# Screenshots and pixels

# save_shot NAME X Y W H [FILE]: keeps a part of the screen (or of FILE) in screenshots/.
save_shot() {
  local src=${6:-}
  mkdir -p "$OUT/screenshots"
  if [[ -z "$src" ]]; then
    src="$SCENARIO_DIR/shot-for-$1.png"
    screenshot "$src"
  fi
  convert "$src" -crop "${4}x${5}+${2}+${3}" +repage "$OUT/screenshots/$1.png"
}

# pixels FILE X,Y...: prints the colour of each pixel as RRGGBB, one a line.
pixels() {
  local file=$1 format="" xy
  shift
  for xy in "$@"; do format+="%[hex:p{$xy}]\n"; done
  convert "$file" -format "$format" info: | sed 's/^\(......\).*/\1/'
}

# count_colour FILE W H X Y RRGGBB [FUZZ]: how many pixels of the area have that colour, exactly
# or within FUZZ (a percentage: smoothed text has few pixels of its pure colour).
count_colour() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -fuzz "${7:-0}%" -fill black +opaque "#$6" \
    -fill white -opaque "#$6" -format '%[fx:round(mean*w*h)]' info:
}
