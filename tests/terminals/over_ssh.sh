#!/bin/sh
# Runs in_emulator.sh over ssh to 127.0.0.1, as a user logged in to another
# machine would: a private sshd on a free loopback port, with a host key and
# a user key made for the run (key authentication only), is started here and
# stopped when the login ends, however it ends. The ssh client's process id
# goes to RUN/ssh.pid, so that the matrix can cut the connection; after a
# cut the calibration screen is drawn here, in the same window, to show the
# terminal's palette as the cut left it.
#
#   over_ssh.sh RUN PROGRAM REPORT
run=$1
here=$(cd "$(dirname "$0")" && pwd)
keys=$run/ssh
mkdir -p "$keys" && chmod 700 "$keys"
ssh-keygen -q -t ed25519 -N '' -f "$keys/host" || exit 1
ssh-keygen -q -t ed25519 -N '' -f "$keys/user" || exit 1
cp "$keys/user.pub" "$keys/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# sshd as root wants its privilege separation directory.
[ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f /dev/null -o ListenAddress=127.0.0.1 -o Port="$port" \
  -o HostKey="$keys/host" -o AuthorizedKeysFile="$keys/authorized_keys" \
  -o PasswordAuthentication=no -o KbdInteractiveAuthentication=no -o UsePAM=no \
  -o StrictModes=no -o PermitRootLogin=prohibit-password -o PrintMotd=no \
  -o PrintLastLog=no -o PidFile=none 2> "$keys/sshd.log" &
sshd=$!
trap 'kill "$sshd" 2>/dev/null' EXIT HUP TERM INT
for _ in $(seq 1 100); do
  grep -q "listening on 127.0.0.1" "$keys/sshd.log" && break
  sleep 0.05
done
# In the foreground, on the terminal (a command put in the background here
# would read /dev/null), its process id written first.
sh -c 'echo $$ > "$0/ssh.pid"; exec "$@"' "$run" \
  ssh -t -p "$port" -i "$keys/user" -F /dev/null -o StrictHostKeyChecking=no \
  -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR 127.0.0.1 \
  "/bin/sh '$here/in_emulator.sh' '$1' '$2' '$3'"
# Cut (or ended): the palette as it was left, seen here.
[ -e "$run/state.started" ] && [ ! -e "$run/state.ended" ] &&
  /bin/sh "$here/in_emulator.sh" "$run" --calibrate cut
