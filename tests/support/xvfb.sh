# Sourced by the Wine tests that need a screen: starts an Xvfb of their own at 1366 × 768 (so the
# largest window preset does not fit) and sets RIVANTO_WINE_DISPLAY for tools/wine-run. The caller
# ends it with stop_xvfb, after Wine's processes have gone. Needs $work.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
stop_xvfb() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
xvfb_deadline=$((SECONDS + 30))
until [[ -s $work/display ]]; do
  ((SECONDS < xvfb_deadline)) || { echo "FALHOU: o Xvfb não abriu: $(cat "$work/xvfb.log")" >&2; exit 1; }
  kill -0 "$xvfb" 2>/dev/null || { echo "FALHOU: o Xvfb saiu: $(cat "$work/xvfb.log")" >&2; exit 1; }
  sleep 0.1
done
export RIVANTO_WINE_DISPLAY=":$(head -1 "$work/display")"
