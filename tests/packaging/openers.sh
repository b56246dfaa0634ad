# Sourced by the packaging checks: opens a marrowick:// link the way a
# browser's hand-back does, through the desktop's link openers, and checks
# that the program the entry names started with exactly that link. The
# caller exports HOME and the XDG folders of a throwaway home whose entry is
# the default handler of marrowick:// links, and RECORD, the file the stub
# program writes its path and arguments to.

# Waits for the stub program's record; 10 s at most.
wait_for_record() {
  local i
  for ((i = 0; i < 100; ++i)); do
    [[ -f "$RECORD" ]] && return 0
    sleep 0.1
  done
  return 1
}

# Usage: open_link_with OPENER PROGRAM LINK
# OPENER is "xdg-open" (its generic mode, as on a desktop it does not know)
# or "gio" (gio open). Prints a FAIL line and returns 1 when the program did
# not start with the link.
open_link_with() {
  local opener=$1 program=$2 link=$3 output
  rm -f "$RECORD"
  case "$opener" in
    xdg-open)
      # No desktop it knows and no session bus: xdg-open reads the entry
      # itself. A display must be named, or it never looks for a handler.
      output=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
        -u GNOME_DESKTOP_SESSION_ID -u MATE_DESKTOP_SESSION_ID -u WAYLAND_DISPLAY -u BROWSER \
        DISPLAY=:4711 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
        xdg-open "$link" 2>&1) || { echo "FAIL: xdg-open failed: $output"; return 1; } ;;
    gio)
      output=$(gio open "$link" 2>&1) || { echo "FAIL: gio open failed: $output"; return 1; } ;;
    *) echo "FAIL: unknown opener $opener"; return 1 ;;
  esac
  if ! wait_for_record; then
    echo "FAIL: $opener did not start the program${output:+: $output}"
    return 1
  fi
  local -a launched
  mapfile -t launched <"$RECORD"
  if [[ "${launched[0]:-}" != "$program" ]]; then
    echo "FAIL: $opener started '${launched[0]:-}' instead of '$program'"
    return 1
  fi
  if [[ "${launched[1]:-}" != "$link" || ${#launched[@]} != 2 ]]; then
    echo "FAIL: $opener gave the arguments: ${launched[*]:1}"
    return 1
  fi
}
