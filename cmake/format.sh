#!/usr/bin/env bash
# The project's C and C++ files against the root .clang-format.
#   cmake/format.sh check CLANG_FORMAT   lists every file that differs; fails when one does
#   cmake/format.sh fix CLANG_FORMAT     formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
clang_format=$2
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    '*.c' '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find apps bench docs fuzz packaging sample src tests \
    -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" -i
  exit 0
fi
# One clang-format for all of them: it names every file that differs in its warnings.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 "$clang_format" --dry-run 2>&1 | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
  sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted as .clang-format says: %s\n' "${bad[@]}" >&2
  echo "format: ${#bad[@]} of ${#files[@]} files differ; cmake --build <build> --target format fixes them" >&2
  exit 1
fi
echo "format: all ${#files[@]} files as .clang-format says"
