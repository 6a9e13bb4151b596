#!/usr/bin/env bash
# scripts/install-desktop in a scratch home: the entry becomes the brickmire:// handler, and
# xdg-open hands a Join link to the program it names (a stand-in that records its argument).
set -euo pipefail
root=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CURRENT_DESKTOP= BROWSER=
# xdg-open asks the handlers only when a display is named; none is opened here.
export DISPLAY=:none
printf '#!/bin/sh\nprintf "%%s" "$1" > "%s/opened"\n' "$home" > "$home/client"
chmod +x "$home/client"
"$root/scripts/install-desktop" "$home/client"
grep -qx 'MimeType=x-scheme-handler/brickmire;' "$home/.local/share/applications/brickmire.desktop"
[ "$(xdg-mime query default x-scheme-handler/brickmire)" = brickmire.desktop ]
xdg-open 'brickmire://127.0.0.1:40001/'
for _ in $(seq 1 50); do [ -s "$home/opened" ] && break; sleep 0.1; done
[ "$(cat "$home/opened")" = 'brickmire://127.0.0.1:40001/' ] || { echo "the link reached: $(cat "$home/opened" 2>/dev/null)"; exit 1; }
echo "install-desktop: the link reached the client"
