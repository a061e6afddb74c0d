#!/usr/bin/env bash
# `make coverage`: both targets built with gcov counters under build/coverage/, their suites run
# offline (the Windows ones under Wine, counters written back through Wine's Z: drive), and one
# line summary per target plus one for the Windows-only files (*_windows.cpp). Not part of
# `make test`: the builds are slow and the figures are for reading, not for passing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/coverage

if ! command -v gcovr >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends gcovr
fi

build() { # preset folder
  cmake --preset "$1" -B "$out/$1" -DCMAKE_BUILD_TYPE=Debug -DRIVANTO_COVERAGE=ON >/dev/null
  cmake --build "$out/$1"
  find "$out/$1" -name '*.gcda' -delete
}
summary() { # title folder gcov filter; only the counters under folder are read
  echo "== $1"
  gcovr --root "$root" --object-directory "$2" --gcov-executable "$3" --filter "$4" \
    --exclude "$root/tests/" --exclude "$root/build/" \
    --print-summary -o /dev/null "$2" 2>/dev/null | grep -E "^(lines|functions|branches):"
}

build linux
./tools/offline ctest --test-dir "$out/linux" --output-on-failure || echo "(some Linux suites failed; the figures count what ran)"

build windows
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The counters' files are named by Linux paths; Z: is Wine's drive for /.
GCOV_PREFIX=Z: WINEPREFIX=$prefix/wine ./tools/offline ctest --test-dir "$out/windows" --output-on-failure ||
  echo "(some Windows suites failed; the figures count what ran)"

summary "Linux (rivanto)" "$out/linux" gcov "$root/src/"
summary "Windows (Rivanto.exe)" "$out/windows" x86_64-w64-mingw32-gcov "$root/src/"
summary "Windows-only files (*_windows.cpp)" "$out/windows" x86_64-w64-mingw32-gcov '.*_windows\.cpp$'
