#!/bin/bash
# Takes the pictures of the sample game's multiplayer pages that the
# documentation shows (docs/multiplayer-server-list.png and
# docs/multiplayer-scoreboard.png), as a player sees them:
#   a host starts a Team Deathmatch server (frag limit 20, time limit 15)
#   from the menu's Host page, clicked on its own virtual screen under the
#   OpenGL module; a headless client joins it with +connect; a third
#   program, on a virtual screen of its own under the OpenGL module, opens
#   the Multiplayer page (the server list shows the host's row), joins the
#   server by a double click on it, and holds the scoreboard key.
# Each program runs in a game tree of its own under the work folder. The
# third program's configuration takes the two pictures: the menu frame
# LIST_FRAME (the server list) and the game tick BOARD_TICK (the board,
# the key held since a few seconds after the join). Run it in a network
# namespace of its own, so that port 3455 is free and no other server
# answers the list's search:
#   unshare -n sh -c 'ip link set lo up; scripts/multiplayer-shots.sh build/release /tmp/mpshots'
# Needs xvfb-run, openbox, xdotool, and ImageMagick's convert for the PNGs.
set -eu

BUILD=$(realpath "${1:-build/release}")
WORK=${2:-/tmp/mpshots}
DOCS=$(realpath "$(dirname "$0")/../docs")
LIST_FRAME=${LIST_FRAME:-1200}
BOARD_TICK=${BOARD_TICK:-900}
CONVERT=${CONVERT:-/usr/bin/convert}

rm -rf "$WORK"
mkdir -p "$WORK"
# The programs' own process ids: each ends when the run does (xvfb-run
# then closes its screen).
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}" $(cat "$WORK"/*/pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# A game tree: Bin with its own VexEditor beside the build's engine and
# modules, Data the build's entries linked one by one (its Screenshots the
# tree's own), and Bin/net.ini the configuration given.
make_tree() {
  local tree=$WORK/$1
  mkdir -p "$tree/Bin" "$tree/Data"
  cp "$BUILD/Bin/VexEditor" "$tree/Bin/"
  ln -s "$BUILD"/Bin/*.so "$tree/Bin/"
  for entry in "$BUILD"/Data/*; do
    [ "$(basename "$entry")" = Screenshots ] || ln -s "$entry" "$tree/Data/"
  done
  printf '%b' "$2" > "$tree/Bin/net.ini"
}

# A virtual screen with openbox: the display number; the program given
# runs on it, its output in <tree>/out.log.
start_on_screen() {
  local display=$1 tree=$WORK/$2
  shift 2
  xvfb-run -n "$display" -f "$WORK/x$display.auth" -s "-screen 0 1024x768x24" \
    sh -c "openbox >/dev/null 2>&1 & sleep 1; echo \$\$ > '$tree/pid'; cd '$tree/Bin' && exec env VEX_RENDER_MODULE=rendmod_gl.so \
      ALSOFT_DRIVERS=null VEX_REGISTRY_INI='$tree/registry.ini' ./VexEditor -cfg net.ini $*" \
    > "$tree/out.log" 2>&1 &
}

on() {
  local display=$1
  shift
  DISPLAY=:$display XAUTHORITY=$WORK/x$display.auth "$@"
}

# The game's window on a display, activated (the host ticks only while its
# window is active).
game_window() {
  local display=$1 window=""
  for _ in $(seq 60); do
    window=$(on "$display" xdotool search --onlyvisible --name '^Vexador$' 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 1
  done
  on "$display" xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  echo "$window"
}

click() {
  local display=$1 window=$2 x=$3 y=$4 count=${5:-1}
  on "$display" xdotool mousemove --window "$window" "$x" "$y"
  sleep 0.3
  on "$display" xdotool click --repeat "$count" --delay 120 1
}

HOST_CFG='PlayerName = "Host"\nServerName = "Vexador TDM"\nServerPort = 3455\n'
HOST_CFG+='GameMode = "Team Deathmatch"\nFragLimit = 20\nTimeLimit = 15\n'
HOST_CFG+='ServerMapsFFA = { "DM_Sample" }\nResolution = "1024X768"\n'
make_tree host "$HOST_CFG"
make_tree rook 'PlayerName = "Rook"\n'
SEEKER_CFG='PlayerName = "Seeker"\nResolution = "1024X768"\n'
SEEKER_CFG+="ScreenshotAtMenuFrame = $LIST_FRAME\nScreenshotAtTick = $BOARD_TICK\n"
make_tree seeker "$SEEKER_CFG"

# The host: Multiplayer, Host, Start (the rotation holds DM_Sample).
start_on_screen 71 host "+maxfps 60"
sleep 8
HOST_WINDOW=$(game_window 71)
click 71 "$HOST_WINDOW" 512 665
sleep 2
click 71 "$HOST_WINDOW" 855 653
sleep 2
click 71 "$HOST_WINDOW" 636 653
for _ in $(seq 60); do
  grep -q "playing (multiplayer server)" "$WORK/host/out.log" && break
  sleep 1
done

# The second player, headless.
(cd "$WORK/rook/Bin" && exec env SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null \
  VEX_REGISTRY_INI="$WORK/rook/registry.ini" ./VexEditor -cfg net.ini +maxfps 60 \
  +connect 127.0.0.1:3455) > "$WORK/rook/out.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 60); do
  grep -q "for client 0" "$WORK/host/out.log" && break
  sleep 1
done
sleep 3

# The third player: the server list, the join, the board.
start_on_screen 72 seeker "+maxfps 60"
sleep 8
SEEKER_WINDOW=$(game_window 72)
click 72 "$SEEKER_WINDOW" 512 665
# The pointer off the buttons: a button under it shows its help text.
on 72 xdotool mousemove 1010 760
for _ in $(seq 120); do
  ls "$WORK"/seeker/Data/Screenshots/*.bmp >/dev/null 2>&1 && break
  sleep 1
done
click 72 "$SEEKER_WINDOW" 190 212 2
for _ in $(seq 60); do
  grep -q "takes the keys and the mouse" "$WORK/seeker/out.log" && break
  sleep 1
done
sleep 3
on 72 xdotool keydown Tab
for _ in $(seq 120); do
  [ "$(ls "$WORK"/seeker/Data/Screenshots/*.bmp 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 1
done
on 72 xdotool keyup Tab

shots=("$WORK"/seeker/Data/Screenshots/*.bmp)
# 256 colours keep each picture well under 300 KB.
"$CONVERT" "${shots[0]}" -colors 256 PNG8:"$DOCS/multiplayer-server-list.png"
"$CONVERT" "${shots[1]}" -colors 256 PNG8:"$DOCS/multiplayer-scoreboard.png"
ls -l "$DOCS"/multiplayer-*.png
