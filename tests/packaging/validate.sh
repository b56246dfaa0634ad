#!/usr/bin/env bash
# Validates a desktop entry or an AppStream metainfo file; any error or
# warning fails, hints and pedantic notes do not.
# Usage: validate.sh desktop|metainfo FILE
set -uo pipefail
kind=$1 file=$2
[[ -f "$file" ]] || { echo "FAIL: no file $file"; exit 1; }
case "$kind" in
  desktop)
    output=$(desktop-file-validate "$file" 2>&1); rc=$?
    echo "$output"
    if ((rc != 0)) || grep -qE '(error|warning):' <<<"$output"; then
      echo "FAIL: desktop-file-validate $file"; exit 1
    fi ;;
  metainfo)
    appstreamcli validate --no-net --strict "$file" || { echo "FAIL: appstreamcli validate $file"; exit 1; } ;;
  *) echo "usage: validate.sh desktop|metainfo FILE"; exit 2 ;;
esac
