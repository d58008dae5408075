#!/usr/bin/env bash
# The template updater's real window under Wine on a virtual X server: finds the window by its
# title, checks its client size and that the panel's text is centred, works the keyboard (Enter
# at start opens the open dialog, Escape closes it, Space opens it again), takes screenshots
# (build/artefacts/), closes it as a user does (Alt+F4) and checks that the program then ends
# with status 0; at 144 pixels per inch its client area must be 1.5 times as large. Then the registry converter, which shows a minimized window, must end by itself
# with status 0; a test build of it that holds its window (tests/gui/ConverterWindow_win32.cpp)
# gives the screenshot of that window. Every wait is bounded.
#
# Usage: tests/gui/updater_window.sh [BUILD_DIR]     (default build/windows)
# Uses $WINEPREFIX when set (a prefix made with wineboot), else makes and removes its own.
# Needs wine, xvfb-run, xwininfo, xdotool and import (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/../.."

title="Vellumix Template Updater"
dialog="Select a Vellumix Template File"
# sPanel1 of the design data (8,16 566x65) less its one-pixel edge
panel_inside=564x63+9+17
client_width=582
client_height=176

if [ "${1:-}" = "--inside" ]; then
  # On the virtual X server.
  exe=$2 out=$3 converter=$4 held=$5
  wait_gone() {  # pid seconds: true when the process ended in time (its status in $status)
    local pid=$1 n=$(($2 * 4))
    for _ in $(seq "$n"); do
      if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        return 0
      fi
      sleep 0.25
    done
    return 1
  }
  find_window() {  # name seconds: the X window id
    local n=$(($2 * 4)) id
    for _ in $(seq "$n"); do
      id=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" 'index($0, t) {print $1; exit}')
      if [ -n "$id" ]; then
        echo "$id"
        return 0
      fi
      sleep 0.25
    done
    return 1
  }
  wait_window_gone() {  # name seconds: true when no window has that title any more
    local n=$(($2 * 4))
    for _ in $(seq "$n"); do
      xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\":" || return 0
      sleep 0.25
    done
    return 1
  }
  close_window() {  # the user presses Alt+F4 on the window
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.5
    xdotool key alt+F4
  }

  # 1. Without a window manager each window is an X window of its client area, named by its title.
  wine "$exe" &
  pid=$!
  if ! id=$(find_window "$title" 60); then
    echo "updater_window: no window titled '$title' within 60 s" >&2
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true  # this prefix's Windows processes
    exit 1
  fi
  geometry=$(xwininfo -id "$id")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  sleep 1
  import -window "$id" "$out/updater-client.png"
  failed=0
  # The panel centres its text down: the ink's margins above and below, inside the panel's
  # edge, differ by at most 2 pixels.
  read -r ink_height ink_top < <(/usr/bin/convert "$out/updater-client.png" -crop "$panel_inside" +repage \
    -fuzz 30% -format "%@\n" info: | sed -E 's/^[0-9]+x([0-9]+)\+[0-9]+\+([0-9]+)$/\1 \2/')
  inside_height=${panel_inside#*x}
  inside_height=${inside_height%%+*}
  ink_bottom=$((inside_height - ink_top - ink_height))
  if [ $((ink_top - ink_bottom)) -gt 2 ] || [ $((ink_bottom - ink_top)) -gt 2 ]; then
    echo "updater_window: the panel's text is ${ink_top} px below its top and ${ink_bottom} px above its bottom" >&2
    failed=1
  fi
  # The keyboard: the button has the focus at start, so Enter opens the dialog; Escape closes it
  # and the focus is back on the button, so Space opens it again.
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.5
  for key in Return space; do
    xdotool key "$key"
    if ! find_window "$dialog" 15 >/dev/null; then
      echo "updater_window: $key in the updater's window showed no '$dialog' within 15 s" >&2
      failed=1
      break
    fi
    sleep 1
    [ "$key" = Return ] && import -window root "$out/updater-dialog.png"
    xdotool key Escape
    if ! wait_window_gone "$dialog" 15; then
      echo "updater_window: Escape did not close '$dialog' within 15 s" >&2
      failed=1
      break
    fi
    sleep 1
  done
  close_window "$id"
  if ! wait_gone "$pid" 30; then
    echo "updater_window: the updater did not end within 30 s of Alt+F4" >&2
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    exit 1
  fi
  if [ "$width" != "$client_width" ] || [ "$height" != "$client_height" ]; then
    echo "updater_window: client area ${width}x${height}, expected ${client_width}x${client_height}" >&2
    failed=1
  fi
  if [ "$status" -ne 0 ]; then
    echo "updater_window: the updater ended with status $status" >&2
    failed=1
  fi

  # 1b. At 144 pixels per inch the window scales by 1.5 (the programs are per-monitor aware).
  desktop_key='HKCU\Control Panel\Desktop'
  wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wine "$exe" &
  pid=$!
  if id=$(find_window "$title" 60); then
    geometry=$(xwininfo -id "$id")
    scaled="$(awk '/Width:/ {print $2}' <<<"$geometry")x$(awk '/Height:/ {print $2}' <<<"$geometry")"
    expected="$((client_width * 3 / 2))x$((client_height * 3 / 2))"
    if [ "$scaled" != "$expected" ]; then
      echo "updater_window: client area at 144 pixels per inch ${scaled}, expected ${expected}" >&2
      failed=1
    fi
    close_window "$id"
  else
    echo "updater_window: no window titled '$title' at 144 pixels per inch within 60 s" >&2
    failed=1
  fi
  if ! wait_gone "$pid" 30; then
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    echo "updater_window: the updater at 144 pixels per inch did not end within 30 s of Alt+F4" >&2
    failed=1
  fi
  wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

  # 2. In a Wine desktop, which draws the frame with the title: the screenshot for the README.
  wine explorer /desktop=vlmx,700x280 "$exe" &
  pid=$!
  if desktop=$(find_window "vlmx - Wine desktop" 60); then
    sleep 3
    import -window "$desktop" "$out/updater-window.png"
    # A click on the panel's text activates the window inside the desktop.
    xdotool mousemove --window "$desktop" 350 110 click 1
    close_window "$desktop"
  else
    echo "updater_window: no Wine desktop within 60 s" >&2
    failed=1
  fi
  if ! wait_gone "$pid" 30; then
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    echo "updater_window: the desktop did not end within 30 s" >&2
    failed=1
  fi

  # 3. The converter on a desktop: minimized, and gone by itself.
  wine "$converter" &
  pid=$!
  if ! wait_gone "$pid" 60; then
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    echo "updater_window: the registry converter did not end by itself within 60 s" >&2
    failed=1
  elif [ "$status" -ne 0 ]; then
    echo "updater_window: the registry converter ended with status $status" >&2
    failed=1
  fi
  # 4. The converter's minimized window on a desktop, held there for the screenshot.
  hold=$(mktemp -d /tmp/vlmx-hold.XXXXXX)
  VLMX_HOLD_DIR="Z:${hold//\//\\}" wine explorer /desktop=vlmxconv,360x100 "$held" &
  pid=$!
  for _ in $(seq 240); do
    [ -e "$hold/shown" ] && break
    sleep 0.25
  done
  if [ -e "$hold/shown" ] && find_window "Vellumix Registry Converter" 30 >/dev/null &&
    desktop=$(find_window "vlmxconv - Wine desktop" 30); then
    sleep 2
    import -window "$desktop" "$out/converter-window.png"
  else
    echo "updater_window: the held registry converter showed no window within 60 s" >&2
    failed=1
  fi
  touch "$hold/release"
  if ! wait_gone "$pid" 60; then
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    echo "updater_window: the held registry converter did not end within 60 s of its release" >&2
    failed=1
  elif [ "$status" -ne 0 ]; then
    echo "updater_window: the held registry converter ended with status $status" >&2
    failed=1
  fi
  rm -rf "$hold"
  [ "$failed" -eq 0 ] && echo "updater_window: '$title', client ${width}x${height}, closed with status 0; converter ended by itself"
  exit "$failed"
fi

build=${1:-build/windows}
exe=$(readlink -f "$build/apps/templateup/vlmxtemplateupdate.exe")
converter=$(readlink -f "$build/apps/regupdate/vlmxregupdater.exe")
held=$(readlink -f "$build/tests/converter_window.exe")
out=$(readlink -f build)/artefacts
mkdir -p "$out"
own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d /tmp/vlmx-gui-wine.XXXXXX)
  export WINEPREFIX=$own_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  timeout 120 wineboot -i >/dev/null 2>&1
fi
# A wine server still up from before (wineboot, the test suite) keeps a desktop with no display,
# and the windows would go there: the session on the virtual X server starts its own.
wineserver -k 2>/dev/null || true
timeout 30 wineserver -w 2>/dev/null || true
status=0
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside "$exe" "$out" "$converter" "$held" || status=$?
if [ -n "$own_prefix" ]; then
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  rm -rf "$own_prefix"
fi
exit $status
