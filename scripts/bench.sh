#!/usr/bin/env bash
# The bench command: builds the release programs and their floors, starts each several times on
# one Xvfb with openbox, programs alternating, and prints one table of medians with ratios to the
# floors; then runs the Google Benchmark of the remaining-time text (arguments go to it).
#
# Environment (defaults make the full run; BENCH_RUNS=3 BENCH_CPU_SECONDS=10 is a smoke run):
#   BENCH_RUNS=5           measured runs of each program: memory, CPU, wake-ups
#   BENCH_STARTS=10        further starts of each program, for the start-up figure only
#   BENCH_TRACE_RUNS=1     traced runs of each program: paints, X and wineserver requests
#   BENCH_SETTLE_SECONDS=10  from the start to the resident-memory sample and the CPU window
#   BENCH_CPU_SECONDS=60   the untouched window for CPU and the event counts
#   BENCH_ONLY="windows linux"  which programs to measure
#   BENCH_OUT=build/bench  logs and raw figures (raw/PROGRAM.FIGURE, one value a line)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/packages.sh
scripts/deps.sh "${BENCH_PACKAGES[@]}"

RUNS=${BENCH_RUNS:-5}
STARTS=${BENCH_STARTS:-10}
TRACE_RUNS=${BENCH_TRACE_RUNS:-1}
SETTLE=${BENCH_SETTLE_SECONDS:-10}
CPU_SECONDS=${BENCH_CPU_SECONDS:-60}
ONLY=${BENCH_ONLY:-windows linux}
OUT=$(realpath -m "${BENCH_OUT:-build/bench}")
RAW=$OUT/raw
LOGS=$OUT/logs
rm -rf "$RAW" "$LOGS" "$OUT/runs"
mkdir -p "$RAW" "$LOGS" "$OUT/runs"
CLK_TCK=$(getconf CLK_TCK)

wants() { [[ " $ONLY " == *" $1 "* ]]; }
note() { echo "== $*" >&2; }

# ---------------------------------------------------------------------------------------------
# Builds: every floor in the tree of the program it is compared with, so it is built the same way.

note "Google Benchmark build (linux-release)"
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target remaining_text_bench x_probe fltk_floor >&2
PROBE=$ROOT/build/linux-release/bench/x_probe

declare -A CMD=() EXE=() FLOOR=() KIND=() TITLE=() TEXT=()
ORDER=()
SKIPPED=()

# add_program ID KIND TITLE FLOOR-ID TEXT EXE COMMAND...: TEXT is where the window's first text
# stands and in which colours, as x_probe's --text takes it (X,Y,W,H,INK,GROUND at 96 DPI).
add_program() {
  local id=$1
  KIND[$id]=$2
  TITLE[$id]=$3
  FLOOR[$id]=$4
  TEXT[$id]=$5
  EXE[$id]=$6
  shift 6
  CMD[$id]="$*"
  ORDER+=("$id")
}
# The sticker's remaining time: white on the black bar, its label 34,2 204x16 of the 272x19.
STICKER_TEXT=34,2,204,16,FFFFFF,000000

if wants windows; then
  note "Windows program and its floors (windows-cross, in $OUT/windows-cross)"
  cmake --preset windows-cross -B "$OUT/windows-cross" -DMORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$OUT/windows-cross" --target morvane-sticker win32_floor wine_keeper >&2
  win_exe=$OUT/windows-cross/morvane-sticker.exe
  win_floor=$OUT/windows-cross/bench/win32_floor.exe
  KEEPER=$OUT/windows-cross/bench/wine_keeper.exe
  add_program windows wine "Windows program" win32_floor "$STICKER_TEXT" "$win_exe" \
    wine "$win_exe"
  # Black on the window's white (COLOR_WINDOW).
  add_program win32_floor wine "Win32 floor" "" 0,0,320,20,000000,FFFFFF "$win_floor" \
    wine "$win_floor"
fi

if wants linux; then
  if cmake --list-presets 2>/dev/null | grep -q '"linux-fltk"'; then
    note "Linux program and its floor (linux-fltk, in $OUT/linux-fltk)"
    cmake --preset linux-fltk -B "$OUT/linux-fltk" -DMORVANE_BUILD_BENCH=ON >/dev/null
    cmake --build "$OUT/linux-fltk" --target morvane-sticker fltk_floor >&2
    linux_exe=$OUT/linux-fltk/morvane-sticker
    fltk_floor=$OUT/linux-fltk/bench/fltk_floor
    add_program linux x11 "Linux program" fltk_floor "$STICKER_TEXT" "$linux_exe" "$linux_exe"
  else
    SKIPPED+=("the Linux program: no linux-fltk preset on this checkout yet")
    fltk_floor=$ROOT/build/linux-release/bench/fltk_floor
  fi
  # Black on FLTK's grey; xclock's black face on white, in its 164 x 164 window.
  add_program fltk_floor x11 "FLTK floor" xclock 0,0,320,20,000000,C0C0C0 "$fltk_floor" \
    "$fltk_floor"
  add_program xclock x11 "xclock -update 1" "" 0,0,160,160,000000,FFFFFF "$(command -v xclock)" \
    xclock -update 1
fi
((${#ORDER[@]} > 0)) || {
  echo "nothing to measure: BENCH_ONLY=$ONLY" >&2
  exit 2
}

# ---------------------------------------------------------------------------------------------
# One X server with a window manager, and Wine with its desktop process kept up.

XVFB_PID=""
WM_PID=""
WINESERVER_PID=""
KEEPER_PID=""
RUNNING_PROBE=""
RUNNING_PID=""
cleanup() {
  set +e
  [[ -n "$RUNNING_PID" ]] && kill -9 "$RUNNING_PID" 2>/dev/null
  [[ -n "$RUNNING_PROBE" ]] && wait "$RUNNING_PROBE" 2>/dev/null
  stop_wine
  [[ -n "$WM_PID" ]] && kill "$WM_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  [[ -n "$WM_PID" ]] && wait "$WM_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && wait "$XVFB_PID" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The real-window tests' session: the first free X display, openbox, bounded waits.
# shellcheck source=tests/lib/session.sh
source "$ROOT/tests/lib/session.sh"

note "Xvfb and openbox"
# At 96 DPI, where the programs have the sizes of their designs.
start_xvfb 200 "$LOGS" -dpi 96 || {
  echo "could not start Xvfb" >&2
  exit 1
}
start_openbox "$LOGS"

export WINEPREFIX=$OUT/wine-prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# start_wine [SERVER-OPTION...]: a foreground wineserver of our own (options such as -d1 trace
# every request to $LOGS/wineserver.log) and the keeper of Wine's desktop process.
start_wine() {
  stop_wine
  wineserver -k 2>/dev/null || true # one that an interrupted run of this prefix left
  wineserver -f -p "$@" 2>"$LOGS/wineserver.log" &
  WINESERVER_PID=$!
  sleep 0.5
  if ! kill -0 "$WINESERVER_PID" 2>/dev/null; then
    echo "wineserver did not start (see $LOGS/wineserver.log)" >&2
    exit 1
  fi
  wine "$KEEPER" >"$LOGS/keeper.log" 2>&1 &
  KEEPER_PID=$!
}
stop_wine() {
  if [[ -n "$KEEPER_PID" ]]; then
    kill -9 "$KEEPER_PID" 2>/dev/null || true
    wait "$KEEPER_PID" 2>/dev/null || true
  fi
  if [[ -n "$WINESERVER_PID" ]]; then
    wineserver -k 2>/dev/null || true
    wait "$WINESERVER_PID" 2>/dev/null || true
  fi
  KEEPER_PID=""
  WINESERVER_PID=""
}

if wants windows; then
  # The prefix is kept between bench runs; a new Wine version makes it afresh.
  stamp=$(wine --version)
  if [[ "$(cat "$WINEPREFIX/.bench-stamp" 2>/dev/null)" != "$stamp" ]]; then
    note "Wine prefix (made once, in $WINEPREFIX)"
    rm -rf "$WINEPREFIX"
    wineboot -i >"$LOGS/wineboot.log" 2>&1
    wineserver -w
    echo "$stamp" >"$WINEPREFIX/.bench-stamp"
  fi
  start_wine
fi

# ---------------------------------------------------------------------------------------------
# Runs. Each starts the program in a fresh directory with a settings file (so no first-start
# dialog), through x_probe, which reports the MapNotify time, the time its first text is on the
# screen, the window and the process.

WORK=$OUT/runs
# The 13-byte settings file: target 2030-01-01 (binary64 47484 days since 1899-12-30), topmost
# (int32 -1), English (byte 0), little-endian.
SETTINGS_BYTES='\x00\x00\x00\x00\x80\x2f\xe7\x40\xff\xff\xff\xff\x00'
RUN_SERIAL=0

# Reads the counters of a process: "CPU-TICKS RUNTIME-NS VOLUNTARY-SWITCHES", the latter two
# summed over its threads.
counters() {
  local pid=$1 stat fields runtime=0 voluntary=0 task rt line
  stat=$(<"/proc/$pid/stat") || return 1
  stat=${stat##*) }
  read -ra fields <<<"$stat"
  for task in /proc/"$pid"/task/*; do
    read -r rt _ <"$task/schedstat" 2>/dev/null || continue
    runtime=$((runtime + rt))
    while read -r line; do
      [[ "$line" == voluntary_ctxt_switches:* ]] && voluntary=$((voluntary + ${line##*[[:space:]]}))
    done <"$task/status"
  done
  echo "$((fields[11] + fields[12])) $runtime $voluntary"
}

status_kb() { # PID FIELD
  local line
  while read -r line; do
    if [[ "$line" == "$2:"* ]]; then
      line=${line#*:}
      line=${line%kB}
      echo $((line))
      return 0
    fi
  done <"/proc/$1/status"
  return 1
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# settle: sleeps until SETTLE seconds after the run's start.
settle() {
  local left=$((RUN_T0_US + SETTLE * 1000000 - $(now_us)))
  if ((left > 0)); then sleep "$((left / 1000000)).$(printf '%06d' $((left % 1000000)))"; fi
}

# start_run ID [untimed]: starts the program; sets RUN_DIR, RUN_PID, RUN_CLIENT, RUN_T0_US, and
# notes the start-up time unless asked not to.
start_run() {
  local id=$1 timed=${2:-timed} report line map drawn
  RUN_SERIAL=$((RUN_SERIAL + 1))
  RUN_DIR=$WORK/$RUN_SERIAL-$id
  mkdir -p "$RUN_DIR"
  printf '%b' "$SETTINGS_BYTES" >"$RUN_DIR/Quelbin.dat"
  report=$RUN_DIR/report
  RUN_T0_US=$(now_us)
  # shellcheck disable=SC2086  # the command is words
  (cd "$RUN_DIR" && exec "$PROBE" start "$report" 60 --text "${TEXT[$id]}" ${CMD[$id]}) \
    >"$RUN_DIR/output.log" 2>&1 &
  RUNNING_PROBE=$!
  if ! wait_until 60 test -f "$report"; then
    echo "$id: no window (see $RUN_DIR/output.log)" >&2
    wait "$RUNNING_PROBE" || true
    RUNNING_PROBE=""
    return 1
  fi
  line=$(<"$report")
  map=$(sed -n 's/.*map_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  drawn=$(sed -n 's/.*drawn_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  RUN_CLIENT=$(sed -n 's/.*client=\(0x[0-9a-f]*\).*/\1/p' <<<"$line")
  RUN_PID=$(sed -n 's/.*pid=\([0-9]*\).*/\1/p' <<<"$line")
  RUNNING_PID=$RUN_PID
  if [[ "$timed" == timed ]]; then
    echo "$map" >>"$RAW/$id.start"
    if [[ -n "$drawn" ]]; then
      echo "$drawn" >>"$RAW/$id.drawn"
    else
      echo "$id: its text was not seen drawn (see $report)" >&2
    fi
  fi
}

end_run() {
  kill -TERM "$RUN_PID" 2>/dev/null || true
  local deadline=$((SECONDS + 5))
  while kill -0 "$RUNNING_PROBE" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.02; done
  kill -9 "$RUN_PID" 2>/dev/null || true
  wait "$RUNNING_PROBE" 2>/dev/null || true
  RUNNING_PROBE=""
  RUNNING_PID=""
}

# The programs in a rotated order: round R starts with the R-th, so no program always follows
# the same one.
rotated() {
  local r=$1 n=${#ORDER[@]} i
  for ((i = 0; i < n; i++)); do echo "${ORDER[$(((r + i) % n))]}"; done
}

start_only_run() { # ID [untimed]
  start_run "$@" || return 1
  end_run
}

measured_run() {
  local id=$1 before after xb xa wb wa
  start_run "$id" || return 1
  settle
  status_kb "$RUN_PID" VmRSS >>"$RAW/$id.rss10"
  before=$(counters "$RUN_PID")
  xb=$(counters "$XVFB_PID")
  [[ ${KIND[$id]} == wine ]] && wb=$(counters "$WINESERVER_PID")
  sleep "$CPU_SECONDS"
  after=$(counters "$RUN_PID")
  xa=$(counters "$XVFB_PID")
  status_kb "$RUN_PID" VmHWM >>"$RAW/$id.hwm"
  read -r t0 r0 v0 <<<"$before"
  read -r t1 r1 v1 <<<"$after"
  echo $(((t1 - t0) * 1000 / CLK_TCK)) >>"$RAW/$id.cpu_ticks_ms"
  awk -v a="$r0" -v b="$r1" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 }' >>"$RAW/$id.cpu_ms"
  awk -v a="$v0" -v b="$v1" -v s="$CPU_SECONDS" 'BEGIN { printf "%.1f\n", (b - a) * 60 / s }' \
    >>"$RAW/$id.wakeups"
  read -r _ x0 _ <<<"$xb"
  read -r _ x1 _ <<<"$xa"
  awk -v a="$x0" -v b="$x1" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 }' >>"$RAW/$id.xserver_ms"
  if [[ ${KIND[$id]} == wine ]]; then
    wa=$(counters "$WINESERVER_PID")
    read -r _ w0 _ <<<"$wb"
    read -r _ w1 _ <<<"$wa"
    awk -v a="$w0" -v b="$w1" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 }' \
      >>"$RAW/$id.wineserver_ms"
  fi
  end_run
}

# Counts, from the traced wineserver's log between two byte offsets, the requests of the
# program's threads and the WM_TIMER and WM_PAINT messages they took from their queues.
count_server_trace() { # ID PID FROM TO
  local id=$1 pid=$2 from=$3 to=$4 log=$LOGS/wineserver.log
  local threads
  threads=$(sed -n "s/^\([0-9a-f]*\): init_\(first_\)\{0,1\}thread( unix_pid=$pid,.*/\1/p" "$log" |
    sort -u | tr '\n' ' ')
  tail -c +"$((from + 1))" "$log" | head -c "$((to - from))" |
    awk -v threads="$threads" -v s="$CPU_SECONDS" -v out="$RAW/$id" '
      BEGIN { n = split(threads, t, " "); for (i = 1; i <= n; i++) mine[t[i] ":"] = 1 }
      !($1 in mine) { next }
      / = / {
        # A reply: get_message hands over a message; count those taken off the queue.
        if ($2 ~ /^get_message\(\)/ && removing[$1]) {
          if ($0 ~ /msg=00000113,/) timers++
          if ($0 ~ /msg=0000000f,/) paints++
        }
        next
      }
      $2 ~ /^\*/ { next }
      {
        name = $2; sub(/\(.*/, "", name); requests++; byName[name]++
        if (name == "get_message") {
          match($0, /flags=[0-9a-f]+/)
          removing[$1] = (substr($0, RSTART + 6, RLENGTH - 6) ~ /[13579bdf]$/)
        }
      }
      END {
        f = 60 / s
        printf "%.1f\n", timers * f >> (out ".wm_timer")
        printf "%.1f\n", paints * f >> (out ".wm_paint")
        printf "%.1f\n", requests * f >> (out ".server_requests")
        for (k in byName) printf "%.1f %s\n", byName[k] * f, k > (out ".server_by_name")
      }'
}

traced_run() {
  local id=$1 from to watch
  start_run "$id" untimed || return 1
  settle
  [[ ${KIND[$id]} == wine ]] && from=$(stat -c %s "$LOGS/wineserver.log")
  watch=$("$PROBE" watch "$RUN_PID" "$RUN_CLIENT" "$CPU_SECONDS")
  [[ ${KIND[$id]} == wine ]] && to=$(stat -c %s "$LOGS/wineserver.log")
  awk -v s="$CPU_SECONDS" -v out="$RAW/$id" '
    NR == 1 {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "%.1f\n", v["paints"] * 60 / s >> (out ".paints")
      printf "%.1f\n", v["requests"] * 60 / s >> (out ".x_requests")
      split(v["resources"], held, ",")
      print held[2] - held[1] >> (out ".x_resources_growth")
      print held[1] >> (out ".x_resources")
      next
    }
    $1 == "request" { printf "%.1f %s\n", $3 * 60 / s, $2 > (out ".x_by_name") }' <<<"$watch"
  [[ ${KIND[$id]} == wine ]] && count_server_trace "$id" "$RUN_PID" "$from" "$to"
  end_run
}

note "warm-up: one start of each program"
for id in "${ORDER[@]}"; do start_only_run "$id" untimed; done

note "start-up: $STARTS rounds"
for ((r = 0; r < STARTS; r++)); do
  for id in $(rotated "$r"); do start_only_run "$id"; done
done

note "measured runs: $RUNS rounds of ${SETTLE} s + ${CPU_SECONDS} s"
for ((r = 0; r < RUNS; r++)); do
  for id in $(rotated "$r"); do measured_run "$id"; done
done

if ((TRACE_RUNS > 0)); then
  note "traced runs: $TRACE_RUNS rounds (X Damage and RECORD; wineserver -d1)"
  if wants windows; then
    start_wine -d1
    for id in "${ORDER[@]}"; do
      if [[ ${KIND[$id]} == wine ]]; then start_only_run "$id" untimed; fi
    done
  fi
  for ((r = 0; r < TRACE_RUNS; r++)); do
    for id in $(rotated "$r"); do traced_run "$id"; done
  done
fi

# ---------------------------------------------------------------------------------------------
# The table: medians, each with its ratio to the program's floor (and the floor's floor).

median() { # FILE
  [[ -s "$1" ]] || return 1
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cell() { # ID FIGURE FORMAT
  local id=$1 figure=$2 format=$3 value base ratio text floor
  if [[ "$figure" == size ]]; then
    value=$(stat -c %s "${EXE[$id]}")
  else
    value=$(median "$RAW/$id.$figure") || {
      printf '–'
      return
    }
  fi
  # shellcheck disable=SC2059  # the format is the caller's
  text=$(printf "$format" "$value")
  floor=${FLOOR[$id]}
  local ratios=()
  while [[ -n "$floor" ]]; do
    if [[ "$figure" == size ]]; then
      base=$(stat -c %s "${EXE[$floor]}")
    else
      base=$(median "$RAW/$floor.$figure") || base=""
    fi
    if [[ -n "$base" ]]; then
      ratio=$(awk -v a="$value" -v b="$base" 'BEGIN { if (b > 0) printf "%.2f×", a / b }')
      [[ -n "$ratio" ]] && ratios+=("$ratio ${TITLE[$floor]%% *}")
    fi
    floor=${FLOOR[$floor]}
  done
  if ((${#ratios[@]} > 0)); then
    local joined
    joined=$(printf '%s, ' "${ratios[@]}")
    text+=" (${joined%, })"
  fi
  printf '%s' "$text"
}

row() { # LABEL FIGURE FORMAT [KIND]
  local figure=$2 format=$3 only=${4:-} id line="| $1 |"
  for id in "${ORDER[@]}"; do
    if [[ -n "$only" && ${KIND[$id]} != "$only" ]]; then
      line+=" |"
    else
      line+=" $(cell "$id" "$figure" "$format") |"
    fi
  done
  echo "$line"
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
for id in "${ORDER[@]}"; do
  for f in hwm rss10; do
    [[ -s "$RAW/$id.$f" ]] || continue
    while read -r kb; do mb "$kb" && echo; done <"$RAW/$id.$f" >"$RAW/$id.$f.mb"
  done
done

echo
echo "Medians; start-up of $((STARTS + RUNS)) starts, memory and CPU of $RUNS runs" \
  "(${CPU_SECONDS} s untouched from ${SETTLE} s on), events of $TRACE_RUNS traced runs."
echo
header="| |"
rule="| --- |"
for id in "${ORDER[@]}"; do
  header+=" ${TITLE[$id]} |"
  rule+=" --- |"
done
echo "$header"
echo "$rule"
row "start-up to the sticker mapped (s)" start "%.3f"
row "start-up to its text drawn (s)" drawn "%.3f"
row "peak resident memory, VmHWM (MB)" hwm.mb "%.1f"
row "resident memory at ${SETTLE} s, VmRSS (MB)" rss10.mb "%.1f"
row "CPU over ${CPU_SECONDS} s, utime+stime (ms)" cpu_ticks_ms "%.0f"
row "CPU over ${CPU_SECONDS} s, scheduler run time (ms)" cpu_ms "%.1f"
row "X server CPU meanwhile (ms)" xserver_ms "%.1f"
row "wineserver CPU meanwhile (ms)" wineserver_ms "%.1f" wine
row "wake-ups per minute (voluntary context switches)" wakeups "%.0f"
row "WM_TIMER per minute (taken off the queue)" wm_timer "%.0f" wine
row "WM_PAINT per minute (taken off the queue)" wm_paint "%.0f" wine
row "paints per minute (X Damage bursts on the window)" paints "%.0f"
row "X requests per minute (RECORD, all the process's connections)" x_requests "%.0f"
row "X resources held (X-Resource)" x_resources "%.0f"
row "X resources gained over the window" x_resources_growth "%+.0f"
row "wineserver requests per minute (the program's threads)" server_requests "%.0f" wine
row "executable size (bytes)" size "%d"
for reason in "${SKIPPED[@]}"; do echo "Skipped: $reason."; done

echo
echo "Requests per minute by kind (traced runs):"
for id in "${ORDER[@]}"; do
  for kind in x_by_name server_by_name; do
    [[ -s "$RAW/$id.$kind" ]] || continue
    printf '  %s, %s: ' "${TITLE[$id]}" "$([[ $kind == x_by_name ]] && echo X || echo wineserver)"
    sort -rg "$RAW/$id.$kind" | head -12 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }'
    echo
  done
done

# ---------------------------------------------------------------------------------------------
echo
note "Google Benchmark of the remaining-time text"
build/linux-release/bench/remaining_text_bench "$@"
