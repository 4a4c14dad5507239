#!/usr/bin/env bash
# The file-transfer server shipped beside the console (ftp/ftpsrv), inside a
# private network namespace with only lo: it serves the class folder to the
# addresses of aftpsrv.ini, refuses others, and a second start ends at once.
# Usage: ftpsrv-test.sh PATH/TO/ftpsrv   (exit 77 = skipped)
set -u
src="$1"
if [ -z "${FTPSRV_IN_NS:-}" ]; then
    /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null || { echo "no python3-pyftpdlib; skipped"; exit 77; }
    FTPSRV_IN_NS=1 exec unshare --net -- "$0" "$@" || { echo "cannot make a namespace; skipped"; exit 77; }
fi
set -e
ip link set lo up
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ftp"
cp "$src" "$work/ftp/ftpsrv"
# GBK, as the console writes it; a student name GBK-only.
printf '[CLASS]\r\nStudentCount=2\r\n[STUDENT]\r\nStudent1=\xd5\xc5\xc8\xfd\r\nIP1=127.0.0.2\r\nStudent2=b\r\nIP2=127.0.0.3\r\n[SERVER]\r\nPort=2121\r\n' \
    >"$work/ftp/aftpsrv.ini"
"$work/ftp/ftpsrv" 2>"$work/server.log" &
server=$!
/usr/bin/python3 - "$work" <<'PY'
import ftplib, io, sys, time
work = sys.argv[1]
def login(source):
    for _ in range(100):
        try:
            f = ftplib.FTP(timeout=5, source_address=(source, 0))
            f.connect("127.0.0.1", 2121)
            return f
        except ConnectionRefusedError:
            time.sleep(0.05)
    raise SystemExit("server did not start")
f = login("127.0.0.2")
f.login()
f.storbinary("STOR lesson.txt", io.BytesIO(b"homework"))
out = io.BytesIO()
f.retrbinary("RETR lesson.txt", out.write)
assert out.getvalue() == b"homework", out.getvalue()
f.quit()
with open(work + "/ftp/class/lesson.txt", "rb") as g:
    assert g.read() == b"homework"
try:
    stranger = login("127.0.0.9")
    stranger.login()
    raise SystemExit("an address outside the class logged in")
except ftplib.error_temp as e:
    assert str(e).startswith("421"), e
print("ftpsrv: served a seat, refused a stranger")
PY
# A second start while one serves ends at once, successfully.
timeout 10 "$work/ftp/ftpsrv"
echo "ftpsrv: second start ended"
kill -0 "$server"
