#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a distribution gets:
# the program, a desktop entry and metainfo that validate and agree with each
# other, and the app icon at every size with the pixels it claims.
# Usage: install-tree-test.sh BUILD_DIR APP_ID VERSION SIZE...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
