#!/usr/bin/env bash
# Installs what the recordings through a PulseAudio null sink need (the
# sound server, its tools and ALSA's plugin that reaches it), if missing.
# Uses sudo when not run as root.
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" pulseaudio pulseaudio-utils libasound2-plugins
