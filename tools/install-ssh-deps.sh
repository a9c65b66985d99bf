#!/usr/bin/env bash
# Installs what the door's test behind OpenSSH needs (its server and client),
# if missing. The test runs an sshd of its own on a loopback port; the
# package's own service is left as Debian sets it up. Uses sudo when not run
# as root.
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" openssh-server openssh-client
