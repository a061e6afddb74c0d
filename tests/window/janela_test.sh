#!/usr/bin/env bash
# The native window tests on a virtual screen: an Xvfb of its own at 1366 × 768 (so the largest
# size preset does not fit), with Wine drawing on it; the window's picture is kept beside the
# test's output.
# Usage: janela_test.sh unit_tests.exe wine-run captura.bmp
set -euo pipefail
tests_exe=$1 wine_run=$2 captura=$3

work=$(mktemp -d)
source "$(dirname "$0")/../support/xvfb.sh"
cleanup() {
  # Wine's processes of the prefix end first, so none is left on a screen that goes away.
  WINEPREFIX=${WINEPREFIX:-/tmp/rivanto-wine-$(id -u)} timeout 60 wineserver -w 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$(dirname "$captura")"
rm -f "$captura"
RIVANTO_CAPTURA_JANELA="Z:${captura//\//\\}" "$wine_run" "$tests_exe" --gtest_filter='JanelaNaTela.*'
[[ -s $captura ]] || { echo "FALHOU: a imagem da janela não foi gravada" >&2; exit 1; }
echo "imagem da janela: $captura"
