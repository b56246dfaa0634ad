#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a distribution gets:
# the program, a desktop entry and metainfo that validate and agree with each
# other, and the app icon at every size with the pixels it claims.
# Usage: install-tree-test.sh BUILD_DIR APP_ID VERSION SIZE...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=openers.sh
source "$here/openers.sh"
build=$1 app_id=$2 version=$3
shift 3
sizes=("$@")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

[[ -x "$prefix/bin/marrowick" ]] || fail "no bin/marrowick"

entry="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
"$here/validate.sh" desktop "$entry" || fail "desktop entry does not validate"
"$here/validate.sh" metainfo "$metainfo" || fail "metainfo does not validate"
# Also checks that the metainfo's launchable names an installed entry.
appstreamcli validate-tree --no-net "$prefix" || fail "installed tree does not validate"

key() { grep -m1 "^$1=" "$entry" | cut -d= -f2-; }
[[ "$(key MimeType)" == *"x-scheme-handler/marrowick;"* ]] || fail "entry does not handle marrowick:// links"
[[ "$(key Exec)" == "marrowick %u" ]] || fail "entry runs '$(key Exec)'"
[[ "$(key Icon)" == "$app_id" ]] || fail "entry names icon '$(key Icon)'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launches another entry"

# The installed entry hands a marrowick:// link to the program on PATH, with
# every opener: a stub of that name, found first, records how it was started.
home="$prefix/home"
stubs="$home/bin"
mkdir -p "$stubs" "$home/config" "$home/data"
cat >"$stubs/marrowick" <<'PROGRAM'
#!/bin/sh
printf '%s\n' "$0" "$@" >"$RECORD.part" && mv "$RECORD.part" "$RECORD"
PROGRAM
chmod +x "$stubs/marrowick"
printf '[Default Applications]\nx-scheme-handler/marrowick=%s.desktop\n' "$app_id" >"$home/config/mimeapps.list"
(
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  export XDG_DATA_DIRS="$prefix/share" PATH="$stubs:$PATH" RECORD="$home/launched"
  for opener in xdg-open gio; do
    open_link_with "$opener" "$stubs/marrowick" 'marrowick://auth/callback?code=a%2Fb&state=1' || exit 1
  done
) || fail "the installed entry does not open marrowick:// links"

# Width and height of a PNG, from its header.
png_size() {
  local -a b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  ((${#b[@]} == 8)) || return 1
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
icons="$prefix/share/icons/hicolor"
for size in "${sizes[@]}"; do
  png="$icons/${size}x${size}/apps/$app_id.png"
  if [[ ! -f "$png" ]]; then
    fail "no ${size}x${size} icon"
  elif [[ "$(head -c8 "$png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]]; then
    fail "${size}x${size} icon is not a PNG"
  elif [[ "$(png_size "$png")" != "${size}x${size}" ]]; then
    fail "${size}x${size} icon is $(png_size "$png")"
  fi
done
svg="$icons/scalable/apps/$app_id.svg"
grep -q '<svg' "$svg" 2>/dev/null || fail "no scalable icon"

if ((failures)); then
  echo "$failures failure(s); installed tree:"
  find "$prefix" | sed "s|^$prefix|  |"
  exit 1
fi
echo "installed tree is complete"
