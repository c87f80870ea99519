#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the DNS-SD cases against a real avahi-daemon: in a network namespace and a mount namespace
# of their own (so that nothing is announced on the machine's own network and the daemon's
# /run/avahi-daemon is the test's), with a D-Bus system bus of the test's own, a virtual network
# card with multicast for Avahi to work on, and the daemon started and stopped by the test through
# the two commands it is given. With the lesson server and t4t, the real server too: announced
# while it runs (avahi-browse finds it with its records), and usable by its address, saying why,
# when no daemon runs. Skips (77) with the reason where that cannot be had.
#   Avahi.sh TEST_BINARY [VIRADAVA_UROK T4T]
set -u
binary=${1:?usage: Avahi.sh TEST_BINARY [VIRADAVA_UROK T4T]}
server=${2:-}
t4t=${3:-}

skip() {
    echo "SKIPPED: $*"
    exit 77
}

if [ -z "${VIRADAVA_DNSSD_INSIDE:-}" ]; then
    for tool in dbus-daemon avahi-daemon unshare ip mount; do
        command -v "$tool" >/dev/null ||
            skip "$tool is not installed (the test needs dbus-daemon, avahi-daemon and iproute2)"
    done
    if [ -n "$server" ]; then
        command -v avahi-browse >/dev/null ||
            skip "avahi-browse is not installed (avahi-utils), which looks for the server"
    fi
    [ "$(id -u)" -eq 0 ] ||
        skip "needs root: avahi-daemon keeps its pid file in /run/avahi-daemon, and the test gives it a network of its own"
    unshare --net --mount true 2>/dev/null ||
        skip "no network namespace can be made here (unshare --net --mount is refused)"
    VIRADAVA_DNSSD_INSIDE=1 exec unshare --net --mount "$0" "$@"
fi

# Inside the namespaces.
mount --make-rprivate / || skip "the mount namespace cannot be made private"
mount -t tmpfs tmpfs /run || skip "no tmpfs for /run"
mkdir -p /run/avahi-daemon /run/dbus

ip link set lo up
# A pair of virtual cards, whose far end stands for the classroom's network.
ip link add viradava0 type veth peer name viradava1 || skip "no virtual network card can be made"
ip link set viradava0 multicast on up
ip link set viradava1 up
ip addr add 10.87.0.1/24 dev viradava0

dir=$(mktemp -d /tmp/viradava-avahi.XXXXXX)
cleanup() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null
    [ -f "$dir/avahi.pid" ] && kill "$(cat "$dir/avahi.pid")" 2>/dev/null
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat > "$dir/avahi.conf" <<CONF
[server]
host-name=viradava-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=viradava0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF

dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 100); do
    [ -S "$dir/bus" ] && break
    sleep 0.05
done
[ -S "$dir/bus" ] || { cat "$dir/bus.log"; skip "dbus-daemon did not start"; }
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"

# The commands the test runs: start (stopping a daemon left running first) and stop.
cat > "$dir/stop" <<CMD
#!/usr/bin/env bash
if [ -f "$dir/avahi.pid" ]; then
    pid=\$(cat "$dir/avahi.pid")
    kill "\$pid" 2>/dev/null
    while kill -0 "\$pid" 2>/dev/null; do sleep 0.05; done
    rm -f "$dir/avahi.pid"
fi
rm -f /run/avahi-daemon/pid
CMD
cat > "$dir/start" <<CMD
#!/usr/bin/env bash
"$dir/stop"
avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$dir/avahi.conf" \
    >>"$dir/avahi.log" 2>&1 &
echo \$! > "$dir/avahi.pid"
CMD
chmod +x "$dir/start" "$dir/stop"

# One try first, so that a daemon that cannot run here is a skip with its reason, not a failure.
"$dir/start"
for _ in $(seq 100); do
    grep -q 'Server startup complete' "$dir/avahi.log" && break
    kill -0 "$(cat "$dir/avahi.pid")" 2>/dev/null || break
    sleep 0.05
done
if ! grep -q 'Server startup complete' "$dir/avahi.log"; then
    reason=$(tail -3 "$dir/avahi.log")
    skip "avahi-daemon does not run here: $reason"
fi
"$dir/stop"

export VIRADAVA_AVAHI_START="$dir/start" VIRADAVA_AVAHI_STOP="$dir/stop"
export VIRADAVA_AVAHI_ADDRESS=10.87.0.1
"$binary" --gtest_filter='DnsSdAvahi.*'
status=$?

# The real server: found while it runs, with its records; without a daemon, reached by address.
server_pid=
stop_server() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=
}
start_server() {
    rm -rf "$dir/data"
    mkdir -m 0700 "$dir/data"
    HOME="$dir/data" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/data" \
        "$server" "$dir/urok.t4t" --key 4660,17185,48879 --port 8740 --title "Lesson on the network" \
        --data-dir "$dir/data" --no-browser >"$dir/server.out" 2>"$dir/server.err" &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q 'Пульт учителя' "$dir/server.out" && return 0
        sleep 0.05
    done
    echo "FAILED: the server did not start"
    cat "$dir/server.err"
    status=1
}
server_failed() {
    echo "FAILED: $*"
    echo "--- the server's errors"
    cat "$dir/server.err"
    status=1
}
if [ -n "$server" ] && [ $status -eq 0 ]; then
    printf '[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=Q\nAnswer_1=a\nAnswer_2=b\nAnswer_3=c\nAnswer_4=d\nRight=1\n' \
        >"$dir/urok.txt"
    "$t4t" encrypt "$dir/urok.txt" "$dir/urok.t4t" --key 4660,17185,48879 >/dev/null
    "$dir/start"
    start_server
    found=
    for _ in $(seq 60); do
        found=$(avahi-browse --resolve --parsable --terminate _viradava._tcp 2>/dev/null |
            grep '^=;viradava0;IPv4;' | grep ';10\.87\.0\.1;8740;' | grep '"title=Lesson on the network"' |
            grep '"protocol=1"' | grep '"test=urok.t4t"')
        [ -n "$found" ] && break
        sleep 0.25
    done
    if [ -z "$found" ]; then
        avahi-browse --resolve --parsable --terminate _viradava._tcp
        server_failed "avahi-browse does not find the running server's lesson"
    fi
    stop_server
    "$dir/stop"

    # No daemon: the server says so and is reached by its address all the same.
    start_server
    grep -q 'Объявление урока в сети: ' "$dir/server.err" ||
        server_failed "the server does not say that the lesson is not announced"
    lesson=$(python3 -c 'import urllib.request; print(urllib.request.urlopen("http://10.87.0.1:8740/api/v1/lesson", timeout=5).read().decode())' 2>&1)
    case $lesson in
        *'"title":"Lesson on the network"'* | *'"title": "Lesson on the network"'*) ;;
        *) server_failed "the server without a daemon does not answer by its address: $lesson" ;;
    esac
    stop_server
fi
if [ $status -ne 0 ]; then
    echo "--- avahi-daemon's log"
    cat "$dir/avahi.log"
fi
exit $status
