#!/usr/bin/env bash
# Builds the Debian and RPM packages from an already built tree, unpacks the Debian package into a
# scratch root and checks what a user gets: the files and their places, a valid desktop entry and
# metainfo, and the installed program itself, which must answer on the command line and open its
# window with the installed web-process extension loaded. Runs inside tests/harness/sandbox
# (--x11 --keyring); everything it writes stays under the sandbox's TMPDIR.
#
#   package_test.sh BUILD_DIR PANEL_ADDRESS [CPACK]
set -uo pipefail

build_dir=${1:?build dir}
panel_address=${2:?panel address}
cpack=${3:-cpack}
app_id=io.qovra.desktop.quran

if [ "${QOVRA_TEST_SANDBOX:-}" != 1 ]; then
  echo "SKIP: runs only inside tests/harness/sandbox --x11 --keyring"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
fatal() {
  echo "FAIL: $*"
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
program_pid=""
server_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill -TERM "$program_pid" 2>/dev/null
  [ -z "$server_pid" ] || kill -TERM "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- the packages

"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack-deb.log" 2>&1 ||
  { cat "$work/cpack-deb.log"; fatal "cpack -G DEB"; }
debs=("$work"/out/qovra-quran_*.deb)
[ -f "${debs[0]}" ] || fatal "no .deb in $(ls "$work/out")"
deb=${debs[0]}
pass "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
in_list() { grep -Eq "(^|, )$1( |,|$)" <<<"$2"; } # in_list PACKAGE "a, b (>= 1), ..."
not_in_list() { ! in_list "$@"; }
check "package name" test "$(field Package)" = qovra-quran
check "version 1.0.0 release 1" test "$(field Version)" = 1.0.0-1
maintainer="Qovra Desktop <desktop@$QOVRA_TEST_PLATFORM_DOMAIN>"
check "maintainer is the platform's desktop address (got '$(field Maintainer)')" \
  test "$(field Maintainer)" = "$maintainer"
homepage="https://$QOVRA_TEST_PANEL_HOST"
check "homepage is the platform origin (got '$(field Homepage)')" test "$(field Homepage)" = "$homepage"
depends=$(field Depends)
recommends=$(field Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for needed in libgtk-3-0 libwebkit2gtk-4.1-0 libsecret-1-0 libcurl4 xdg-utils; do
  check "depends on $needed" in_list "$needed" "$depends"
done
# The program runs without speech and without a Secret Service.
for wanted in speech-dispatcher gnome-keyring; do
  check "recommends $wanted" in_list "$wanted" "$recommends"
  check "does not depend on $wanted" not_in_list "$wanted" "$depends"
done
# Debian shows the description's lines as they stand: none may pass 80 columns.
long_lines=$(dpkg-deb -f "$deb" Description | LC_ALL=C.UTF-8 awk 'length($0) > 80')
check "description lines within 80 columns${long_lines:+: $long_lines}" test -z "$long_lines"
check "the description has an extended part" test "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1

# Exactly these files, nothing from the build tree or the tests.
expected_files=$(
  cat <<EOF
./usr/bin/qovra-quran
./usr/lib/qovra-quran/web-extensions/libqovra-bridge.so
./usr/share/applications/$app_id.desktop
./usr/share/doc/qovra-quran/changelog.Debian.gz
./usr/share/doc/qovra-quran/copyright
./usr/share/icons/hicolor/128x128/apps/$app_id.png
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/32x32/apps/$app_id.png
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/qovra-quran.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
EOF
)
actual_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
if [ "$actual_files" = "$(LC_ALL=C sort <<<"$expected_files")" ]; then
  pass "the package holds exactly the expected files"
else
  fail "package files differ:"
  diff <(LC_ALL=C sort <<<"$expected_files") <(echo "$actual_files")
fi

root=$work/root
dpkg -x "$deb" "$root" || fatal "dpkg -x"
share=$root/usr/share

check "executable is executable" test -x "$root/usr/bin/qovra-quran"
for size in 32 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  check "icon ${size}x${size} is a ${size} x ${size} PNG" \
    grep -q "PNG image data, $size x $size," <<<"$(file -b "$png")"
done
check "scalable icon is SVG" grep -q "SVG" <<<"$(file -b "$share/icons/hicolor/scalable/apps/$app_id.svg")"
# The program must find its extension relative to itself, never where it was built.
if grep -qaF "$build_dir/lib" "$root/usr/bin/qovra-quran"; then
  fail "the installed program names the build tree's extension directory"
else
  pass "no build-tree path for the extension in the program"
fi

# Lintian, as Debian's archive would run it: warnings are reported, errors fail.
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --allow-root "$deb" 2>&1)
  lintian_status=$?
  [ -z "$lintian_out" ] || echo "$lintian_out"
  lintian_errors=$(grep -c '^E: ' <<<"$lintian_out")
  check "lintian reports no errors ($lintian_errors)" test "$lintian_errors" = 0
  check "lintian ran (exit $lintian_status)" test "$lintian_status" = 0
else
  fail "lintian is not installed (tools/deps.sh test installs it)"
fi

doc=$share/doc/qovra-quran
copyright=$doc/copyright
check "copyright is machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "copyright names the platform as holder" grep -Eqx 'Copyright: [0-9]{4} Qovra' "$copyright"
check "copyright names the licence as proprietary" \
  grep -qx 'License: LicenseRef-proprietary' "$copyright"
check "copyright gives the maintainer as contact" grep -qxF "Upstream-Contact: $maintainer" "$copyright"
changelog=$(gzip -dc "$doc/changelog.Debian.gz")
check "changelog's latest entry is this version" \
  grep -q '^qovra-quran (1.0.0-1) ' <<<"$(head -n 1 <<<"$changelog")"
check "changelog is signed by the maintainer" grep -qF -- " -- $maintainer  " <<<"$changelog"

desktop=$share/applications/$app_id.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate: $out"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "desktop Name" test "$(entry Name)" = Quran
check "desktop Name[fa]" test "$(entry 'Name\[fa\]')" = "قرآن"
check "desktop Exec takes an address" test "$(entry Exec)" = "qovra-quran %u"
check "desktop Icon is the identifier" test "$(entry Icon)" = "$app_id"

metainfo=$share/metainfo/$app_id.metainfo.xml
if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
  pass "appstreamcli validate"
else
  fail "appstreamcli validate: $out"
fi
check "metainfo launches the desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
check "metainfo names the icon" grep -q "<icon type=\"stock\">$app_id</icon>" "$metainfo"
check "metainfo summary is the description" \
  grep -q "<summary>Qovra desktop standalone — quran</summary>" "$metainfo"
check "metainfo carries the version" grep -q '<release version="1.0.0"' "$metainfo"
check "metainfo's homepage is the platform origin" \
  grep -qF "<url type=\"homepage\">$homepage</url>" "$metainfo"
check "metainfo's project licence is proprietary" \
  grep -qF "<project_license>LicenseRef-proprietary</project_license>" "$metainfo"

"$cpack" -G RPM --config "$build_dir/CPackConfig.cmake" -B "$work/out-rpm" >"$work/cpack-rpm.log" 2>&1 ||
  { cat "$work/cpack-rpm.log"; fatal "cpack -G RPM"; }
rpms=("$work"/out-rpm/qovra-quran-*.rpm)
if [ -f "${rpms[0]}" ]; then
  rpm_info=$(rpm -qp --queryformat '%{VERSION}-%{RELEASE}' "${rpms[0]}" 2>/dev/null)
  check "rpm version 1.0.0 release 1" test "$rpm_info" = 1.0.0-1
  requires=$(rpm -qp --requires "${rpms[0]}" 2>/dev/null)
  not_required() { ! grep -q "^$1" <<<"$requires"; }
  for needed in libwebkit2gtk-4.1.so.0 libgtk-3.so.0 libsecret-1.so.0 xdg-utils; do
    check "rpm requires $needed" grep -q "^$needed" <<<"$requires"
  done
  rpm_recommends=$(rpm -qp --recommends "${rpms[0]}" 2>/dev/null)
  for wanted in speech-dispatcher gnome-keyring; do
    check "rpm recommends $wanted" grep -qx "$wanted" <<<"$rpm_recommends"
    check "rpm does not require $wanted" not_required "$wanted"
  done
  check "rpm's URL is the platform origin" \
    test "$(rpm -qp --queryformat '%{URL}' "${rpms[0]}" 2>/dev/null)" = "$homepage"
  check "rpm's licence is proprietary" \
    test "$(rpm -qp --queryformat '%{LICENSE}' "${rpms[0]}" 2>/dev/null)" = LicenseRef-proprietary
  check "rpm's description is the package's" grep -q "^The Qovra platform's quran panel" \
    <<<"$(rpm -qp --queryformat '%{DESCRIPTION}' "${rpms[0]}" 2>/dev/null)"
  check "rpm holds the extension" grep -qx /usr/lib/qovra-quran/web-extensions/libqovra-bridge.so \
    <<<"$(rpm -qpl "${rpms[0]}" 2>/dev/null)"
else
  fail "no .rpm in $(ls "$work/out-rpm")"
fi

# --- the installed program

program=$root/usr/bin/qovra-quran
for variable in LANG LC_ALL LC_MESSAGES LANGUAGE WEBKIT_DISABLE_DMABUF_RENDERER \
  WEBKIT_DISABLE_COMPOSITING_MODE; do
  unset "$variable"
done

state_out=$(timeout 30 "$program" --qovra-signin-state 2>"$work/state.err")
state_status=$?
check "--qovra-signin-state exits 0 (got $state_status; $(head -c 300 "$work/state.err"))" \
  test "$state_status" = 0
check "--qovra-signin-state answers signed out (got '$state_out')" \
  test "$state_out" = "shared sign-in: signed out"

panel_path=${panel_address#https://*/}
panel_path=/${panel_path%%\?*}
cat >"$work/fixture.html" <<'EOF'
<!doctype html>
<html><body><script>
fetch("/__report", {method: "POST", body: JSON.stringify({
  native: typeof window.__QOVRA_NATIVE__,
  panel_url: window.__QV_PANEL_URL === undefined ? null : String(window.__QV_PANEL_URL),
  href: location.href
})});
</script></body></html>
EOF
"$QOVRA_TEST_PYTHON" - "$work/routes.json" "$panel_path" "$work/fixture.html" <<'EOF'
import json, sys
routes, path, fixture = sys.argv[1:]
json.dump({path: {"status": 200, "headers": {"Content-Type": "text/html; charset=utf-8"},
                  "body": open(fixture, encoding="utf-8").read()}}, open(routes, "w"))
EOF
"$QOVRA_TEST_PYTHON" "$QOVRA_TEST_HTTPS_SERVER" --port 443 --cert "$QOVRA_TEST_CERT" \
  --key "$QOVRA_TEST_KEY" --routes "$work/routes.json" --log "$work/requests.jsonl" \
  --ready-file "$work/server.ready" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  [ -e "$work/server.ready" ] && break
  sleep 0.1
done
[ -e "$work/server.ready" ] || { cat "$work/server.log"; fatal "the HTTPS server did not start"; }

QOVRA_SHARED_SIGNIN=0 "$program" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!

first_report() {
  [ -f "$work/requests.jsonl" ] || return 1
  "$QOVRA_TEST_PYTHON" -c '
import json, sys
for line in open(sys.argv[1], encoding="ascii"):
    entry = json.loads(line)
    if entry.get("report"):
        print(entry["body"])
        sys.exit(0)
sys.exit(1)' "$work/requests.jsonl"
}
report=""
for _ in $(seq 600); do
  report=$(first_report) && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$report" ]; then
  fail "no report from the installed program's page; stderr: $(head -c 2000 "$work/program.err")"
else
  echo "report: $report"
  report_field() { "$QOVRA_TEST_PYTHON" -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$report" "$1"; }
  check "the page was the panel address" test "$(report_field href)" = "$panel_address"
  check "the injected bridge object exists (installed extension loaded)" \
    test "$(report_field native)" = object
  check "the injected script set the panel address" test "$(report_field panel_url)" = "$panel_address"
fi

# The web process must have mapped the extension from the installed tree.
installed_extension=$root/usr/lib/qovra-quran/web-extensions/libqovra-bridge.so
mapped=""
for maps in /proc/[0-9]*/maps; do
  grep -qF "$installed_extension" "$maps" 2>/dev/null && mapped=$maps && break
done
check "a web process mapped the installed extension" test -n "$mapped"
if grep -lF "$build_dir/lib/qovra-quran" /proc/[0-9]*/maps >/dev/null 2>&1; then
  fail "a process mapped the build tree's extension"
else
  pass "no process mapped the build tree's extension"
fi

# Docks group windows by the class in WM_CLASS; the desktop entry must name that class.
window_class=""
for _ in $(seq 50); do
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    props=$(xprop -id "$id" _NET_WM_PID WM_CLASS 2>/dev/null)
    grep -q "_NET_WM_PID(CARDINAL) = $program_pid\$" <<<"$props" || continue
    window_class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$props")
    [ -n "$window_class" ] && break 2
  done
  sleep 0.2
done
echo "WM_CLASS class: '$window_class'"
check "a window of the program carries a WM_CLASS" test -n "$window_class"
check "StartupWMClass '$(entry StartupWMClass)' is the window's class" \
  test "$(entry StartupWMClass)" = "$window_class"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all package checks passed"
