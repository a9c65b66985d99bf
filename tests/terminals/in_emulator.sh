#!/bin/sh
# Runs inside a terminal emulator for the terminal matrix, as a user's shell
# would: reports what the emulator set (TERM, COLORTERM, the window size),
# shows the calibration screen, runs the program, and records its exit code
# and the terminal's settings before and after it. Between the steps it waits
# for the matrix to look at the window: each step ends by creating
# RUN/state.NAME, and the matrix lets the next one start with the next
# answer file RUN/go.N ("go", or "again" to repeat a calibration).
#
#   in_emulator.sh RUN PROGRAM REPORT
#   in_emulator.sh RUN --calibrate NAME   (the calibration screen alone)
#
# RUN holds calibration (bytes that draw colour swatches) and work/ (the
# program's current directory); REPORT is the terminal_report tool.
run=$1
program=$2
report=$3

step_done() { : > "$run/state.$1"; }
# The matrix's answers: RUN/go.1, RUN/go.2, ... each holding one word.
answers=0
next_answer() {
  answers=$((answers + 1))
  while [ ! -e "$run/go.$answers" ]; do sleep 0.05; done
  answer=$(cat "$run/go.$answers")
}
wait_for_matrix() { next_answer; }
# The calibration screen: colour swatches that show the emulator's colours,
# then a reverse-video blank at the top-left and the bottom-right corner,
# which mark the grid of cells (the matrix compares the window with and
# without them).
calibrate() {
  name=$1
  while :; do
    printf '\033[0m\033[H\033[2J\033[?25l'
    cat "$run/calibration"
    step_done "$name.swatches"
    wait_for_matrix
    # The size now: an emulator may still have been settling its window.
    set -- $(stty size)
    printf '\033[0m\033[1;1H\033[7m \033[0m\033[%s;%sH\033[7m \033[0m' "$1" "$2"
    step_done "$name.markers"
    next_answer
    # "again" when the matrix could not see the markers.
    [ "$answer" = again ] || break
  done
}

# Only the calibration screen, where over_ssh.sh shows the terminal after a
# cut connection: the answers go on from the last the matrix gave.
if [ "$2" = --calibrate ]; then
  answers=$(ls "$run" | grep -c '^go\.[0-9]*$')
  calibrate "$3"
  exit 0
fi

# The window as it opened, for the matrix to give it the size asked for
# where the emulator takes no size on its command line.
tty > "$run/tty"
step_done opened
wait_for_matrix

{
  printf 'TERM=%s\n' "${TERM-}"
  printf 'COLORTERM=%s\n' "${COLORTERM-}"
  printf 'tty=%s\n' "$(tty)"
  "$report"
} > "$run/environment"
step_done reported

calibrate before

# The screen as a shell leaves it after "clear", the cursor shown in its
# own style at the top left for the matrix to look at.
printf '\033[0m\033[H\033[2J\033[?25h'
step_done shown
wait_for_matrix
stty -g > "$run/stty_before"
stty size > "$run/size_before"
cd "$run/work" || exit 1
step_done started
"$program"
echo $? > "$run/exit_code"
stty -g > "$run/stty_after"
# A window given its size back changes it a moment later.
sleep 0.5
stty size > "$run/size_after"
step_done ended
wait_for_matrix

# The rest of the prompt's line erased in whatever attributes the program
# left, as a line editor does: the cursor is then looked for against the
# terminal's own background, not a colour the final picture painted there
# (a cursor drawn in the terminal's foreground, as rxvt-unicode's is, cannot
# be seen on a cell painted that colour).
printf '\033[K'
step_done erased
wait_for_matrix

# Two characters in whatever attributes the program left, where the shell's
# prompt would start.
printf 'ab'
step_done marked
wait_for_matrix

calibrate after
