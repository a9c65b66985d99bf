#!/usr/bin/env bash
# Runs a command with a private PulseAudio server whose default sink is a
# null sink: a sound device paced by a clock, whose monitor can be recorded,
# on a machine without sound hardware. The command finds the server through
# PULSE_SERVER, ALSA programs reach it as ALSA's default device,
# and PULSE_SINK names the sink ("v", its monitor "v.monitor"). The server
# is private to this run and stopped by its process id afterwards.
#
#   tools/with-pulse-null-sink.sh COMMAND [ARGS...]
set -euo pipefail
runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export PULSE_SERVER="unix:$runtime/pulse/native"
export PULSE_SINK=v
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$runtime/asound.conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$runtime/asound.conf"
# Without --disable-shm the server has been seen to fail an assertion in its
# memory blocks here.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
  -L "module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=v format=float32le rate=48000 channels=1" \
  2> "$runtime/server.log" &
server=$!
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop EXIT
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if ! pactl set-default-sink v >/dev/null 2>&1; then
  echo "the PulseAudio server did not start:" >&2
  cat "$runtime/server.log" >&2
  exit 1
fi
"$@"
