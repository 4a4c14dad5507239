#!/usr/bin/env bash
# make-demo-home.sh DIR [SEATS] [PASSWORD]: a console home folder for demos,
# tests and benchmarks: a GBK teacher.ini with SEATS seats (default 30) on the
# documentation network 192.0.2.0/24, plus back.bmp, default.mskn and skins/.
set -euo pipefail
dir="$1"; seats="${2:-30}"; password="${3:-947}"
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$dir"
cp -r "$root/resources/." "$dir/"
{
  printf '[CLASS]\r\n'
  printf 'School_name=澜屿网络教室\r\nTeacher_name=林晓舟\r\nClass_name=一（3）班\r\nCourse_name=数学（三角函数）\r\n'
  printf 'password=%s\r\nIP=1\r\nautologin=0\r\nstudent_count=%d\r\nRepeatTime=5\r\n' "$password" "$seats"
  printf 'Llie=9\r\nLkuan=68\r\nLjian1=12\r\nLjian2=10\r\n'
  printf '[STUDENT]\r\n'
  for ((n = 1; n <= seats; n++)); do
    printf 'computer%d=PC%02d\r\nIP%d=192.0.2.%d\r\nstudent%d=学生%d\r\nmemo%d=备注%d\r\nmac%d=00.16.3E.00.00.%02X\r\n' \
      "$n" "$n" "$n" "$((10 + n))" "$n" "$n" "$n" "$n" "$n" "$n"
  done
} | iconv -f UTF-8 -t GBK > "$dir/teacher.ini"
