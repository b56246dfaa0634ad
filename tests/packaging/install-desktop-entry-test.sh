#!/usr/bin/env bash
# Runs scripts/install-desktop-entry against a throwaway home and checks that
# the entry it writes validates, names an icon that exists, and that a real
# desktop-entry launcher starts the exact program path, however odd, with the
# link it was given.
# Usage: install-desktop-entry-test.sh REPO_ROOT ICON_DIR APP_ID
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1 icon_dir=$2 app_id=$3
# shellcheck source=openers.sh
source "$here/openers.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every character the Exec key must quote or escape. A "%" is left to its
# own case: GLib looks the program up before it unescapes "%%", so no entry
# with a "%" in its program path loads there.
odd="$work/dir with space \"quote\" 'single' \$HOME \`tick\` back\\slash & ; # (x) ~é"
make_program() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<'PROGRAM'
#!/bin/sh
printf '%s\n' "$0" "$@" >"$RECORD.part" && mv "$RECORD.part" "$RECORD"
PROGRAM
  chmod +x "$1"
}
program="$odd/marrowick"
make_program "$program"

# A fresh home for each case; nothing reaches the real one.
home_for() {
  local home="$work/$1"
  mkdir -p "$home/empty-system-data"
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  export XDG_DATA_DIRS="$home/empty-system-data"
}
key() { grep -m1 "^$1=" "$2" | cut -d= -f2-; }

# --- With the build's icons: copied into the user's theme, entry launches.
home_for with-icons
apps="$XDG_DATA_HOME/applications"
mkdir -p "$apps"
printf '[Desktop Entry]\nType=Application\nName=Marrowick\nExec=old\nMimeType=x-scheme-handler/marrowick;\n' >"$apps/marrowick.desktop"
"$root/scripts/install-desktop-entry" "$program" "$icon_dir" || fail "script failed"
entry="$apps/$app_id.desktop"
"$here/validate.sh" desktop "$entry" || fail "entry does not validate"
[[ "$(key MimeType "$entry")" == *"x-scheme-handler/marrowick;"* ]] || fail "entry does not handle marrowick:// links"
[[ "$(key Icon "$entry")" == "$app_id" ]] || fail "entry names icon '$(key Icon "$entry")'"
shopt -s nullglob
installed=("$XDG_DATA_HOME"/icons/hicolor/*/apps/"$app_id".png)
built=("$icon_dir"/hicolor/*/apps/"$app_id".png)
((${#built[@]} > 0 && ${#installed[@]} == ${#built[@]})) || fail "${#installed[@]} of ${#built[@]} icons in the user's theme"
[[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/$app_id.svg" ]] || fail "no scalable icon in the user's theme"
[[ ! -e "$apps/marrowick.desktop" ]] || fail "the entry under the old name is still there"

export RECORD="$work/launched"
link='marrowick://task/42?x=1&y=%20'
gio launch "$entry" "$link" || fail "gio launch failed"
for ((i = 0; i < 100; ++i)); do
  [[ -f "$RECORD" ]] && break
  sleep 0.1
done
if [[ ! -f "$RECORD" ]]; then
  fail "the program did not start"
else
  mapfile -t launched <"$RECORD"
  [[ "${launched[0]:-}" == "$program" ]] || fail "started '${launched[0]:-}' instead of '$program'"
  [[ "${launched[1]:-}" == "$link" && ${#launched[@]} == 2 ]] || fail "got arguments: ${launched[*]:1}"
fi

# The link a browser hands back, through the desktop's own opener.
open_link_with gio "$program" "$link" || fail "gio open did not hand the link to the program"

# --- A path without reserved characters goes in bare, so that every opener
# runs it, xdg-open on a desktop it does not know too.
home_for plain
plain="$work/plain-build_1.0/app/marrowick"
make_program "$plain"
"$root/scripts/install-desktop-entry" "$plain" || fail "script failed"
entry="$XDG_DATA_HOME/applications/$app_id.desktop"
"$here/validate.sh" desktop "$entry" || fail "entry with a plain path does not validate"
[[ "$(key Exec "$entry")" == "$plain %u" ]] || fail "plain path written as: $(key Exec "$entry")"
for opener in xdg-open gio; do
  open_link_with "$opener" "$plain" "$link" || fail "$opener did not hand the link to the program"
done

# --- A "%" in the path is written "%%", never read as a field code.
home_for percent
percent="$work/100%u/marrowick"
make_program "$percent"
"$root/scripts/install-desktop-entry" "$percent" || fail "script failed"
entry="$XDG_DATA_HOME/applications/$app_id.desktop"
"$here/validate.sh" desktop "$entry" || fail "entry with a % does not validate"
[[ "$(key Exec "$entry")" == "$work/100%%u/marrowick %u" ]] || fail "percent written as: $(key Exec "$entry")"

# --- Without icons and none installed: no Icon key rather than a missing icon.
home_for no-icons
"$root/scripts/install-desktop-entry" "$program" || fail "script failed"
entry="$XDG_DATA_HOME/applications/$app_id.desktop"
"$here/validate.sh" desktop "$entry" || fail "entry without icon does not validate"
! grep -q '^Icon=' "$entry" || fail "entry names an icon that is not installed"

# --- Without icons but one installed system-wide: the entry names it.
home_for system-icon
mkdir -p "$XDG_DATA_DIRS/icons/hicolor/48x48/apps"
cp "$icon_dir/hicolor/48x48/apps/$app_id.png" "$XDG_DATA_DIRS/icons/hicolor/48x48/apps/"
"$root/scripts/install-desktop-entry" "$program" || fail "script failed"
entry="$XDG_DATA_HOME/applications/$app_id.desktop"
[[ "$(key Icon "$entry")" == "$app_id" ]] || fail "entry does not name the installed icon"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "desktop entry install works"
