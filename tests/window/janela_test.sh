#!/usr/bin/env bash
# The native window tests on a virtual screen: an Xvfb of its own at 1366 × 768 (so the largest
# size preset does not fit), with Wine drawing on it; the window's picture is kept beside the
# test's output.
# Usage: janela_test.sh unit_tests.exe wine-run captura.bmp
set -euo pipefail
tests_exe=$1 wine_run=$2 captura=$3

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  # Wine's processes of the prefix end first, so none is left on a screen that goes away.
  WINEPREFIX=${WINEPREFIX:-/tmp/rivanto-wine-$(id -u)} timeout 60 wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

deadline=$((SECONDS + 30))
until [[ -s $work/display ]]; do
  ((SECONDS < deadline)) || { echo "FALHOU: o Xvfb não abriu: $(cat "$work/xvfb.log")" >&2; exit 1; }
  kill -0 "$xvfb" 2>/dev/null || { echo "FALHOU: o Xvfb saiu: $(cat "$work/xvfb.log")" >&2; exit 1; }
  sleep 0.1
done

mkdir -p "$(dirname "$captura")"
rm -f "$captura"
RIVANTO_WINE_DISPLAY=":$(head -1 "$work/display")" RIVANTO_CAPTURA_JANELA="Z:${captura//\//\\}" \
  "$wine_run" "$tests_exe" --gtest_filter='JanelaNaTela.*'
[[ -s $captura ]] || { echo "FALHOU: a imagem da janela não foi gravada" >&2; exit 1; }
echo "imagem da janela: $captura"
