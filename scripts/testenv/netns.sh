#!/usr/bin/env bash
# Runs a command in a private network namespace and a private mount namespace (needs root).
#
#   netns.sh [--certs DIR] [--host NAME]... [--addr IP]... [--private-x11] [--] COMMAND [ARG...]
#
# Inside, only the loopback interface exists and it is up, so fixed ports (443, 80) are free for this command
# alone and tests can run side by side. Nothing outside the namespace is reachable.
#   --certs DIR  bind-mounted over /etc/ssl/certs (a trust store made by make_certs.sh)
#   --host NAME  resolves to 127.0.0.1 through a private /etc/hosts
#   --addr IP    an extra IPv4 address put on the loopback interface (for base addresses that name one)
#   --private-x11  an empty /tmp/.X11-unix of its own, so X servers started inside cannot have their sockets
#                removed or shadowed by X servers outside (display numbers stay unique: the lock files in /tmp
#                are still shared)
# The command replaces this script's process (exec), so its PID is the one that started netns.sh.
set -euo pipefail

usage() { echo "usage: $0 [--certs DIR] [--host NAME]... [--addr IP]... [--private-x11] [--] COMMAND [ARG...]" >&2; exit 2; }

if [ "${1:-}" != "--inside-namespace" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "netns.sh: needs root (unshare --net --mount)" >&2; exit 1; }
    exec unshare --net --mount --propagation private -- "${BASH:-bash}" "$0" --inside-namespace "$@"
fi
shift

certs=""
hosts=()
addrs=()
private_x11=0
while [ $# -gt 0 ]; do
    case $1 in
        --certs) [ $# -ge 2 ] || usage; certs=$2; shift 2 ;;
        --host) [ $# -ge 2 ] || usage; hosts+=("$2"); shift 2 ;;
        --addr) [ $# -ge 2 ] || usage; addrs+=("$2"); shift 2 ;;
        --private-x11) private_x11=1; shift ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || usage

ip link set lo up
for a in "${addrs[@]}"; do
    ip addr add "$a/32" dev lo
done

if [ -n "$certs" ]; then
    [ -f "$certs/ca-certificates.crt" ] || { echo "netns.sh: $certs is not a trust store" >&2; exit 1; }
    mount --bind "$certs" /etc/ssl/certs
fi

if [ $private_x11 = 1 ]; then
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777,size=1m tavrel-x11 /tmp/.X11-unix
fi

# A hosts file of our own. The mount keeps the file alive after its name is removed, and it disappears with
# the namespace.
hostsfile=$(mktemp /tmp/netns-hosts.XXXXXX)
{
    echo "127.0.0.1 localhost $(hostname)"
    echo "::1 localhost ip6-localhost ip6-loopback"
    for h in "${hosts[@]}"; do
        echo "127.0.0.1 $h"
    done
} > "$hostsfile"
chmod 644 "$hostsfile"
mount --bind "$hostsfile" /etc/hosts
rm -f "$hostsfile"

exec "$@"
