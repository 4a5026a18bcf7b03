#!/usr/bin/env bash
# CPU of a 720p H.264 clip on a Wayland desktop beside X11, in one sitting:
#   wayland session   what a user of a Wayland session with XWayland gets
#                     (the program asks for X11 there by itself)
#   wayland native    QT_QPA_PLATFORM=wayland: the composed video widget
#   x11               Xvfb with openbox
# Weston (headless, with XWayland) stands for the Wayland desktop. Each line
# gives the player's process tree and the display server (Weston with
# XWayland, or Xvfb) over ORVEL_BENCH_SECONDS (20 by default) after
# ORVEL_BENCH_SETTLE (10) seconds, for ORVEL_BENCH_ROUNDS (2) interleaved
# rounds. Installs weston, xwayland and qt6-wayland for itself when run as root.
# Usage: bench_wayland_cpu.sh <build folder>
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${ORVEL_BENCH_SECONDS:-20}
settle=${ORVEL_BENCH_SETTLE:-10}
rounds=${ORVEL_BENCH_ROUNDS:-2}
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/orvel-bench-wl-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v weston >/dev/null || ! command -v Xwayland >/dev/null \
  || [ ! -d /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms ] \
  || ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y weston xwayland qt6-wayland >/dev/null 2>&1 || true
  fi
fi
for tool in weston Xwayland Xvfb openbox ffmpeg; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit 0; }
done

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "sine=frequency=330" \
  -t 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4" || exit 1

# Weston with XWayland on a socket of its own; its X display is read from its log.
mkdir -m 700 "$work/rt"
XDG_RUNTIME_DIR="$work/rt" weston --backend=headless-backend.so --xwayland --socket=wl-bench \
  --width=1366 --height=768 --log="$work/weston.log" >/dev/null 2>&1 &
weston=$!
pids+=($weston)
for _ in $(seq 100); do grep -q "xserver listening on display" "$work/weston.log" 2>/dev/null && break; sleep 0.1; done
xwl=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
[ -n "$xwl" ] || { echo "weston did not start XWayland: skipped"; exit 0; }

# The X11 control: Xvfb at the same size, with openbox.
exec 3> >(cat >"$work/xvfb.display")
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
pids+=($xvfb)
for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
x11=":$(head -n 1 "$work/xvfb.display")"
DISPLAY=$x11 openbox >/dev/null 2>&1 &
pids+=($!)

source "$(dirname "${BASH_SOURCE[0]}")/process_ticks.sh"
percent() { awk -v d="$1" -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%6.1f %%", 100 * d / hz / s}'; }

# run <label> <display server pids> -- <environment...>
run() {
  local label=$1 server=$2
  shift 3
  local home="$work/home"
  rm -rf "$home" && mkdir -p "$home"
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE HOME="$home" USER="orvel-bench-$$-$RANDOM" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$work/rt" ORVEL_OPT="ao=null;loop-file=inf" ORVEL_HWDEC=no https_proxy=http://127.0.0.1:9 \
    "$@" "$build/orvel" "$work/clip.mp4" >"$work/player.log" 2>&1 &
  local pid=$!
  sleep "$settle"
  kill -0 $pid 2>/dev/null || { printf '%-18s exited early\n' "$label"; return; }
  local a s0 b s1
  a=$(ticks $pid); s0=$(ticks $server)
  sleep "$seconds"
  b=$(ticks $pid); s1=$(ticks $server)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  printf '%-18s player %s   display server %s\n' "$label" "$(percent $((b - a)))" "$(percent $((s1 - s0)))"
}

echo "720p H.264 playback CPU over $seconds s ($(nproc) cores = $(nproc)00 %), $rounds rounds"
for r in $(seq "$rounds"); do
  echo "== round $r"
  run "wayland session" "$weston" -- XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wl-bench DISPLAY="$xwl"
  run "wayland native" "$weston" -- XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wl-bench DISPLAY="$xwl" \
    QT_QPA_PLATFORM=wayland
  run "x11" "$xvfb" -- DISPLAY="$x11"
done
