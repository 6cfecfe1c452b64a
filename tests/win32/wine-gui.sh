#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows window test under wine on a virtual X server, in a wine
# prefix of its own whose windows live on a wine desktop of 1024x768 (wine
# then draws the frames, and no window manager is needed).
#   wine-gui.sh check PREFIX EXE                    every check, English and Japanese
#   wine-gui.sh screenshots PREFIX EXE OUT EXAMPLE  the main window and the licence
#       dialog, English and Japanese: OUT/win32-{main,licence}-{en,ja}.png, the
#       licence texts from the example package EXAMPLE
# Exit status 77 (skipped, one line) where wine or Xvfb is missing.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  for tool in wine wineserver xvfb-run; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (the Windows window test runs under wine on Xvfb)"
      exit 77
    fi
  done
  exec xvfb-run -a -n $((1000 + RANDOM % 30000)) -s "-screen 0 1024x768x24 -noreset" "$0" --inside "$@"
fi
shift
mode=$1
export WINEPREFIX=$2
exe=$3
export WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true' EXIT

if [ ! -f "$WINEPREFIX/.usbrefirm-desktop" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.usbrefirm-desktop"
fi

# Wine takes the system's language from the C library's locale: the Japanese
# one is made here where the system has none installed.
locales="$WINEPREFIX/usbrefirm-locales"
if [ ! -d "$locales/ja_JP.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 ||
    echo "note: no Japanese locale could be made (localedef); the Japanese runs see an English system"
fi
in_language() { # LANG COMMAND...
  env -u LC_ALL -u LC_MESSAGES LOCPATH="$locales" LANG="$1" "${@:2}"
}

status=0
case "$mode" in
  check)
    for locale in C.UTF-8 ja_JP.UTF-8; do
      echo "== LANG=$locale"
      in_language "$locale" wine "$exe" || status=1
      wineserver -w
    done
    ;;
  screenshots)
    out=$4
    example=$5
    mkdir -p "$out"
    for language in en:C.UTF-8:eula_en.txt ja:ja_JP.UTF-8:eula_jp.txt; do
      IFS=: read -r name locale licence <<<"$language"
      for window in main licence; do
        picture="$out/win32-$window-$name.png"
        rm -f "$picture"
        in_language "$locale" wine "$exe" --screenshot "$window" "Z:$picture" \
          "Z:$example/$licence" || status=1
        wineserver -w
        if [ -s "$picture" ]; then
          echo "$picture"
        else
          echo "win32 screenshots: $picture was not made" >&2
          status=1
        fi
      done
    done
    ;;
  *)
    echo "usage: wine-gui.sh check PREFIX EXE | screenshots PREFIX EXE OUT EXAMPLE" >&2
    status=64
    ;;
esac
exit "$status"
