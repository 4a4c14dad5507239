#!/usr/bin/env bash
# The console as a lab technician gets it: the Debian package made from this
# build, unpacked into a fresh root (dpkg -x, no container), and the installed
# program started from there with a fresh HOME on a private Xvfb.
#   package-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
for tool in cpack dpkg-deb Xvfb; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
work="$(mktemp -d /tmp/teacher-package.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

step "package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for need in libqt6widgets6 libqt6network6 libc6 fonts-wqy-microhei; do
  grep -qw -- "$need" <<<"$depends" || fail "Depends lacks $need"
done
# Build and test tools are no run-time needs.
if grep -Eo -- '[a-z0-9.+-]*(-dev|cmake|ninja|clang|gtest|gmock|benchmark|xvfb|xdotool|imagemagick|iproute2)[a-z0-9.+-]*' \
  <<<"$depends"; then
  fail "Depends names build or test packages"
fi

step "unpack into a fresh root"
root="$work/root"
dpkg -x "$deb" "$root"
share="$root/usr/share/teacher"
for f in usr/bin/teacher usr/bin/student-sim; do [ -x "$root/$f" ] || fail "$f missing or not executable"; done
for f in usr/share/applications/teacher.desktop usr/share/icons/hicolor/scalable/apps/teacher.svg \
  usr/share/icons/hicolor/48x48/apps/teacher.png usr/share/man/man1/teacher.1.gz usr/share/teacher/teacher.ini; do
  [ -s "$root/$f" ] || fail "$f missing"
done
# Whatever the build puts beside the program from resources/ is installed, byte
# for byte, executables still executable.
(cd "$source_dir/resources" && find . -type f) | while read -r f; do
  cmp -s "$source_dir/resources/$f" "$share/$f" || fail "resource $f not installed as it is"
  if [ -x "$source_dir/resources/$f" ] && [ ! -x "$share/$f" ]; then fail "resource $f lost its execute bit"; fi
done
ini_utf8="$(iconv -f GBK -t UTF-8 "$share/teacher.ini")" || fail "default teacher.ini is not GBK"
grep -q '^student_count=0$' <<<"$ini_utf8" || fail "default teacher.ini is not an empty class"
grep -q '^School_name=澜屿网络教室$' <<<"$ini_utf8" || fail "default teacher.ini lacks the school name"

step "desktop entry and manual page"
desktop="$root/usr/share/applications/teacher.desktop"
grep -qx 'Name=澜屿网络教室管理' "$desktop" || fail "desktop entry lacks the Chinese name"
grep -qx 'Exec=teacher' "$desktop" || fail "desktop entry does not start teacher"
grep -qx 'Icon=teacher' "$desktop" || fail "desktop entry has no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi
if command -v groff >/dev/null; then
  man_text="$(zcat "$root/usr/share/man/man1/teacher.1.gz" | groff -man -Tutf8 -ww 2>"$work/man.err")"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "manual page warnings"; }
  for section in SYNOPSIS OPTIONS FILES 'HOME FOLDER' 'SINGLE INSTANCE'; do
    grep -q "$section" <<<"$(sed 's/.\x08//g' <<<"$man_text")" || fail "manual page lacks $section"
  done
fi

teacher="$root/usr/bin/teacher"
version="$(dpkg-deb -f "$deb" Version)"
# A bare environment: no display, no platform, a home of its own.
bare=(env -i "PATH=$PATH" "HOME=$work/bare" "TEACHER_LOCK_FILE=$work/console.lock")
mkdir -p "$work/bare"

step "command line without a display"
out="$("${bare[@]}" "$teacher" --help)" || fail "--help exit $?"
grep -q '^Usage: teacher' <<<"$out" && grep -q -- '--home DIR' <<<"$out" || fail "--help: $out"
out="$("${bare[@]}" "$teacher" --version)" || fail "--version exit $?"
[ "$out" = "teacher $version" ] || fail "--version: '$out', package version $version"
rc=0
"${bare[@]}" "$teacher" --bogus > "$work/out" 2> "$work/err" || rc=$?
[ "$rc" -eq 2 ] || fail "unknown option: exit $rc"
[ ! -s "$work/out" ] && [ "$(wc -l < "$work/err")" -eq 1 ] && grep -q -- "'--bogus'.*teacher --help" "$work/err" ||
  fail "unknown option: $(cat "$work/err")"
rc=0
"${bare[@]}" "$teacher" > "$work/out" 2> "$work/err" || rc=$?
[ "$rc" -eq 1 ] || fail "no display: exit $rc"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q 'no display' "$work/err" || fail "no display: $(cat "$work/err")"
[ ! -e "$work/bare/.local" ] || fail "no display: a home was made anyway"
# A Wayland session without Xwayland: one clear line too, not Qt's abort text.
rc=0
"${bare[@]}" WAYLAND_DISPLAY=wayland-9 "$teacher" > "$work/out" 2> "$work/err" || rc=$?
[ "$rc" -eq 1 ] && [ "$(wc -l < "$work/err")" -eq 1 ] && grep -q 'Xwayland' "$work/err" ||
  fail "wayland without X: exit $rc: $(cat "$work/err")"

step "virtual display"
exec 3> "$work/display"
# -noreset: consoles come and go here, and a server whose last client has
# just left refuses connections while it resets.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > /dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n1 "$work/display")"
mkdir -m 700 "$work/runtime"
on_display=(env -u XDG_DATA_HOME -u WAYLAND_DISPLAY "DISPLAY=$display" QT_QPA_PLATFORM=xcb "XDG_RUNTIME_DIR=$work/runtime"
  "TEACHER_LOCK_FILE=$work/console.lock" TEACHER_REPORT_SHOWN=1)

# start_console NAME HOME [ENV=...]: the installed program in the background
# (behind the command in $launcher, if any); its PID in $console, output in
# $work/NAME.out and .err.
launcher=()
start_console() {
  local name="$1" home="$2"
  shift 2
  mkdir -p "$home"
  "${launcher[@]}" "${on_display[@]}" "HOME=$home" "$@" "$teacher" --password 947 \
    > "$work/$name.out" 2> "$work/$name.err" &
  console=$!
  pids+=("$console")
}
stop_console() { kill "$console" 2>/dev/null || true; wait "$console" 2>/dev/null || true; }
wait_shown() {
  for _ in $(seq 300); do
    grep -q TEACHER_SHOWN "$work/$1.out" && return 0
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/$1.err" >&2
  fail "$1: the main window did not come up"
}
# wait_window TITLE: a mapped window of that exact title (needs xdotool).
wait_window() {
  command -v xdotool >/dev/null || return 0
  for _ in $(seq 200); do
    DISPLAY="$display" xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

step "first start fills the home"
home="$work/home/.local/share/teacher"
start_console first "$work/home"
wait_shown first
wait_window '澜屿网络教室管理 — 教师机' || fail "no main window on the display"
stop_console
[ -d "$home" ] || fail "the home $home was not made"
diff -r "$share" "$home" || fail "the home differs from the installed resources"
[ "$(stat -c %a "$home")" = 700 ] || fail "the home is not private: $(stat -c %a "$home")"
[ -w "$home/teacher.ini" ] || fail "teacher.ini in the home is not writable"
[ "$(ls -A "$work/home/.local/share")" = teacher ] || fail "left beside the home: $(ls -A "$work/home/.local/share")"

step "second start keeps a changed home"
sed -i 's/^School_name=.*/School_name=Changed School/' "$home/teacher.ini"
printf '[TEST]\nmarker=kept\n' >> "$home/teacher.ini"
cp "$home/teacher.ini" "$work/changed.ini"
start_console second "$work/home"
wait_shown second
stop_console
cmp "$work/changed.ini" "$home/teacher.ini" || fail "the second start changed teacher.ini"

step "a file in the home's place"
mkdir -p "$work/xdg"
echo "not a folder" > "$work/xdg/teacher"
start_console blocked "$work/home4" "XDG_DATA_HOME=$work/xdg"
for _ in $(seq 200); do [ -s "$work/blocked.err" ] && break; sleep 0.1; done
wait_window devover || fail "no message box for a home that cannot be made"
grep -q "cannot make or write the home folder $work/xdg/teacher" "$work/blocked.err" ||
  fail "the error does not name the folder: $(cat "$work/blocked.err")"
sed 's/^/  /' "$work/blocked.err"
! grep -q TEACHER_SHOWN "$work/blocked.out" || fail "the console started without a home"
stop_console
[ -f "$work/xdg/teacher" ] && [ "$(ls -A "$work/xdg")" = teacher ] || fail "the file in the home's place was touched"

step "a read-only home"
rohome="$work/home5/.local/share/teacher"
mkdir -p "$rohome"
cp "$share/teacher.ini" "$rohome/"
if [ "$(id -u)" -eq 0 ]; then
  # root writes anywhere: a read-only bind mount in a private mount namespace
  launcher=(unshare --mount -- sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"' "$rohome")
else
  chmod 555 "$rohome"
fi
start_console readonly "$work/home5"
launcher=()
for _ in $(seq 200); do [ -s "$work/readonly.err" ] && break; sleep 0.1; done
wait_window devover || fail "no message box for a read-only home"
grep -q "home folder $rohome: " "$work/readonly.err" || fail "read-only home: $(cat "$work/readonly.err")"
sed 's/^/  /' "$work/readonly.err"
stop_console
chmod 755 "$rohome"
cmp -s "$share/teacher.ini" "$rohome/teacher.ini" || fail "the read-only home was changed"

if [ "$(id -u)" -eq 0 ]; then
  step "a full disk"
  # A 16 KiB file system in the console's own mount namespace, seen from here
  # through /proc/PID/root while the console shows its box.
  full="$work/home6/.local/share"
  mkdir -p "$full"
  launcher=(unshare --mount -- sh -c 'mount -t tmpfs -o size=16k tmpfs "$0" && exec "$@"' "$full")
  start_console full "$work/home6"
  launcher=()
  for _ in $(seq 200); do [ -s "$work/full.err" ] && break; sleep 0.1; done
  wait_window devover || fail "no message box for a full disk"
  grep -q "home folder $full/teacher: .*No space left on device" "$work/full.err" ||
    fail "full disk: $(cat "$work/full.err")"
  sed 's/^/  /' "$work/full.err"
  left="$(ls -A "/proc/$console/root$full")"
  stop_console
  [ -z "$left" ] || fail "a fill that ran out of space left: $left"
fi

step "a fill that fails half-way leaves nothing"
ln -s "$work/nowhere" "$share/skins/zz-broken.mskn"
start_console broken "$work/home3"
for _ in $(seq 200); do [ -s "$work/broken.err" ] && break; sleep 0.1; done
wait_window devover || fail "no message box for a failed fill"
grep -q "zz-broken.mskn" "$work/broken.err" || fail "the error does not say what failed: $(cat "$work/broken.err")"
sed 's/^/  /' "$work/broken.err"
stop_console
rm "$share/skins/zz-broken.mskn"
[ -z "$(ls -A "$work/home3/.local/share")" ] || fail "a failed fill left: $(ls -A "$work/home3/.local/share")"
start_console refill "$work/home3"
wait_shown refill
stop_console
diff -r "$share" "$work/home3/.local/share/teacher" || fail "the next start did not fill the home"
echo "package test passed: $(basename "$deb")"
