#!/usr/bin/env bash
# Usage: verify-unit.sh UNIT SERVER. Verifies the template unit as the instance "test": the
# instance folder /srv/brickmire/%i becomes a scratch folder with SERVER in it. Fails on any
# complaint of systemd-analyze, warnings included.
set -euo pipefail
unit=$1 server=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/srv/test"
cp "$server" "$scratch/srv/test/server"
name=$(basename "$unit")
sed "s|/srv/brickmire|$scratch/srv|g" "$unit" > "$scratch/${name/@/@test}"
out=$(systemd-analyze verify --man=no "$scratch/${name/@/@test}" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then echo "$out"; exit 1; fi
grep -q '^ExecStart=/srv/brickmire/%i/server ' "$unit"
echo "verified $name"
