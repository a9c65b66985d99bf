#!/usr/bin/env bash
# make bench: builds the benchmarks in a release build (preset bench), runs
# each of them three times (BENCH_RUNS to change that), prints every figure
# of every run beside its goal, and exits non-zero when any run misses any
# goal. Timing on a shared machine is noisy, so this is not part of make
# test or CI.
#
# The ANSI art comes from the shared test data beside the repository
# (VELKO_SHARED_DIR to point elsewhere); without it the art's figures are
# skipped, and the table says so. The runs happen with a private
# PulseAudio null sink as the sound device, the idle figures need it. The
# web page's timeline needs its build (emscripten) and chromium; without
# them its figures are skipped with the reason; DOSBox's needs dosbox and
# the DOS build (g++-multilib).
set -uo pipefail
cd "$(dirname "$0")/.."
runs="${BENCH_RUNS:-3}"
# The release flags, with the benchmarks (the release preset leaves them out).
build=build/bench
shared="${VELKO_SHARED_DIR:-$PWD/../shared}"
art="$shared/testdata/ansi-art"

tools/install-deps.sh run test
tools/install-sound-deps.sh
cmake --preset bench ${VELKO_SHARED_DIR:+"-DVELKO_SHARED_DIR=$VELKO_SHARED_DIR"} >/dev/null
cmake --build --preset bench --target bench_programs || exit 1

# key | goal as "<= N", ">= N" or "< N", or "report" for a figure shown
# without a goal | what it is [| the data it needs]
#
# DOS has no frames to take: the program stores straight into video memory
# and the adapter shows it as it is, so the DOSBox recorder's looks (1024 a
# second, at any instant) now and then catch the credit row in the 9 us of
# its rewrite. Their count is shown, not judged; the terminal and the page,
# which take frames between whole operations, are held to none.
goals='ansi.art_scrolling|>= 2|ANSI device / libvterm, ANSI art, scrolling|'"$art"'
ansi.art_cleared|>= 2|ANSI device / libvterm, ANSI art, cleared per file|'"$art"'
ansi.sgr_and_moves|>= 2|ANSI device / libvterm, SGR and cursor moves
ansi.plain_text|>= 2|ANSI device / libvterm, plain text, scrolling
loader.bytes_ratio|<= 0.45|loader bytes / ncurses, like for like
appgen.bytes_ratio|<= 0.6|appgen bytes / ncurses, like for like
startup.ratio|<= 1.5|start to first full screen / ncurses
loader.clockless_cpu_percent|< 3|loader CPU on a clockless sound device, % of wall
idle.title_ms_per_10s|< 20|appgen idle at the title, ms CPU per 10 s (PulseAudio)
idle.form_ms_per_10s|< 20|appgen idle at a form, ms CPU per 10 s (PulseAudio)
keystroke.p99_us|< 1000|keystroke to screen p99, us
appgen.peak_rss_ratio|<= 2|appgen peak RSS / ncurses peak RSS
loader.sound_peak_rss_ratio|<= 2|loader peak RSS with sound / ncurses painting the intro
sound.first_sample_offset_max_ms|< 10|first sample of each tone at the sink after its frame, worst, ms
sound.sweep_end_offset_ms|< 10|end of the sweep at the sink after its moment, ms
timeline.terminal_p50_ms|< 12|intro events at the terminal, lateness p50, ms
timeline.terminal_p99_ms|< 12|intro events at the terminal, lateness p99, ms
timeline.terminal_max_ms|<= 50|intro events at the terminal, lateness max, ms
timeline.terminal_earliest_ms|>= -16.7|intro events at the terminal, earliest, ms
timeline.terminal_missing_moments|<= 0|intro events never shown (terminal)
timeline.terminal_torn_frames|<= 0|intro frames showing no designed screen (terminal)
timeline.terminal_torn_credit_rows|<= 0|intro frames with a torn credit row (terminal)
timeline.web_p50_ms|< 12|intro events in the web page, lateness p50, ms
timeline.web_p99_ms|< 12|intro events in the web page, lateness p99, ms
timeline.web_max_ms|<= 50|intro events in the web page, lateness max, ms
timeline.web_earliest_ms|>= -16.7|intro events in the web page, earliest, ms
timeline.web_missing_moments|<= 0|intro events never drawn (web page)
timeline.web_torn_frames|<= 0|intro frames drawing no designed screen (web page)
timeline.web_torn_credit_rows|<= 0|intro frames with a torn credit row (web page)
sound.web_first_sample_offset_max_ms|<= 10|first sample of each tone after its frame, web page, max, ms
sound.web_first_sample_offset_min_ms|>= -10|first sample of each tone after its frame, web page, min, ms
timeline.dosbox_p50_ms|< 12|intro events in DOSBox, lateness p50, ms
timeline.dosbox_p99_ms|< 12|intro events in DOSBox, lateness p99, ms
timeline.dosbox_max_ms|<= 50|intro events in DOSBox, lateness max, ms
timeline.dosbox_earliest_ms|>= -16.7|intro events in DOSBox, earliest, ms
timeline.dosbox_missing_moments|<= 0|intro events never shown (DOSBox)
timeline.dosbox_torn_frames|report|DOSBox: looks catching a store in progress (no frame is taken)
timeline.dosbox_torn_credit_rows|report|DOSBox: looks catching the credit row mid-write
stalled.sigsegv_ms|< 250|loader SIGSEGV to end, terminal not reading, ms
stalled.sigabrt_ms|< 250|loader SIGABRT to end, terminal not reading, ms
stalled.sigterm_ms|< 2000|loader SIGTERM to end, terminal not reading, ms
stalled.sigsegv_ms_restored|>= 1|terminal put back after SIGSEGV once read again
stalled.sigterm_ms_restored|>= 1|terminal put back after SIGTERM once read again
door.bytes_2400|<= 16000|door at 2400 bps, bytes of a typical application
door.echo_p50_ms_2400|< 100|door at 2400 bps, key to its whole echo p50, ms
door.echo_p95_ms_2400|< 250|door at 2400 bps, key to its whole echo p95, ms
board.finished_not_saved|<= 0|board of 100 callers at 9600 bps, finished but not saved
board.partial_files|<= 0|board of 100 callers, partial or stray files
board.processes_left|<= 0|board of 100 callers, door processes left
board.saved_whole|>= 90|board of 100 callers, applications saved whole
board.echo_p95_ms|< 250|board of 100 callers, key to its whole echo p95, ms
board.cpu_ms_per_caller|< 5000|board of 100 callers, CPU per caller (door and socat), ms
board.peak_rss_kib|<= 8192|board of 100 callers, largest process resident memory, KiB'

figures="$(mktemp)"
log="$build/bench.log"
: > "$log"
# The web page in chromium: its build and the browser's driver.
web_figures="timeline.web_p50_ms timeline.web_p99_ms timeline.web_max_ms timeline.web_earliest_ms
  timeline.web_missing_moments timeline.web_torn_frames timeline.web_torn_credit_rows
  sound.web_first_sample_offset_max_ms sound.web_first_sample_offset_min_ms"
web_missing=""
if ! tools/install-web-deps.sh --test >> "$log" 2>&1; then
  web_missing="the web page's build tools or chromium could not be installed"
elif ! { cmake --preset web && cmake --build --preset web; } >> "$log" 2>&1; then
  web_missing="the web page did not build"
fi
run_benchmark() {  # run number, program and arguments
  local run="$1"
  shift
  echo "== run $run: $*" >> "$log"
  "$@" 2>&1 | tee -a "$log" | sed -n -e "s/^figure /$run /p" -e "s/^skipped /$run skipped /p" \
    >> "$figures"
}
export -f run_benchmark
export figures log
for run in $(seq "$runs"); do
  echo "run $run of $runs ..."
  tools/with-pulse-null-sink.sh bash -c '
    run_benchmark '"$run"' '"$build"'/benchmarks/ansi_interpreter_benchmark
    run_benchmark '"$run"' '"$build"'/benchmarks/ncurses_comparison_benchmark
    run_benchmark '"$run"' '"$build"'/benchmarks/idle_benchmark
    run_benchmark '"$run"' '"$build"'/benchmarks/appgen_keystroke_latency
    run_benchmark '"$run"' '"$build"'/benchmarks/stalled_terminal_benchmark
    run_benchmark '"$run"' '"$build"'/benchmarks/door_line_benchmark 2400
    run_benchmark '"$run"' '"$build"'/benchmarks/door_board_benchmark 100
    run_benchmark '"$run"' '"$build"'/benchmarks/loader_sound_benchmark
    run_benchmark '"$run"' '"$build"'/benchmarks/loader_pty_benchmark'
  # The intro in DOSBox on the program's clock (it says what it skips when
  # dosbox or the DOS build is missing).
  run_benchmark "$run" "$build/benchmarks/loader_dosbox_timeline"
  # chromium plays its sound through the private PulseAudio null sink too
  # (headless, it needs no flag for that; without a server it would play to
  # a stand-in output of its own, paced by a timer).
  if [ -z "$web_missing" ] &&
     NODE_PATH="$PWD/build/web-test/node_modules" tools/with-pulse-null-sink.sh \
       node benchmarks/web_timeline.js build/web/site "$build/web-timeline.txt" >> "$log" 2>&1; then
    run_benchmark "$run" "$build/benchmarks/loader_web_timeline" "$build/web-timeline.txt"
  else
    for key in $web_figures; do
      echo "$run skipped $key ${web_missing:-the page did not play the intro in chromium}" \
        >> "$figures"
    done
  fi
  # Figures made of two others: the loader with sound against ncurses.
  awk -v r="$run" '$1 == r && $2 == "loader.sound_peak_rss_kib" { loader = $3 }
       $1 == r && $2 == "ncurses.intro_peak_rss_kib" { painter = $3 }
       END { if (loader && painter) print r, "loader.sound_peak_rss_ratio", loader / painter }' \
    "$figures" >> "$figures.derived"
  cat "$figures.derived" >> "$figures" && rm -f "$figures.derived"
done

echo
echo "Benchmarks, $runs runs (details in $log)"
missed=0
skipped=0
while IFS='|' read -r key goal label needs; do
  if [ -n "$needs" ] && [ ! -e "$needs" ]; then
    printf '%-58s goal %-7s skipped: no %s\n' "$label" "$goal" "$needs"
    skipped=$((skipped + 1))
    continue
  fi
  values=""
  verdict="met"
  # A benchmark that could not measure a figure here says why.
  why="$(awk -v k="$key" '$2 == "skipped" && $3 == k {
      $1 = $2 = $3 = ""; sub(/^ */, ""); print; exit }' "$figures")"
  if [ -n "$why" ]; then
    printf '%-58s goal %-7s skipped: %s\n' "$label" "$goal" "$why"
    skipped=$((skipped + 1))
    continue
  fi
  for run in $(seq "$runs"); do
    value="$(awk -v r="$run" -v k="$key" '$1 == r && $2 == k { print $3 }' "$figures" | tail -1)"
    if [ -z "$value" ]; then
      values="$values missing"
      verdict="MISSED"
      continue
    fi
    values="$values $value"
    if [ "$goal" = "report" ]; then
      [ "$verdict" = "met" ] && verdict="reported"
      continue
    fi
    if ! awk -v v="$value" -v g="$goal" 'BEGIN {
          split(g, p, " ");
          if (p[1] == "<=") exit !(v <= p[2]);
          if (p[1] == ">=") exit !(v >= p[2]);
          if (p[1] == "<") exit !(v < p[2]);
          exit 1 }'; then
      verdict="MISSED"
    fi
  done
  [ "$verdict" = "MISSED" ] && missed=1
  printf '%-58s goal %-7s runs:%-30s %s\n' "$label" "$goal" "$values" "$verdict"
done <<< "$goals"
rm -f "$figures"
if [ "$skipped" -gt 0 ]; then
  echo "$skipped figures skipped for want of their data or device (the reasons above;" \
    "VELKO_SHARED_DIR names where the shared data is)"
fi
exit "$missed"
