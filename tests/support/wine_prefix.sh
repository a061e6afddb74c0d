# Sourced by the shell tests that run Windows programs under Wine: a work folder holding a
# throw-away Wine prefix, both removed at exit, and the two helpers every such test uses.
work=$(mktemp -d)
export WINEPREFIX=$work/wine
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FALHOU: $*" >&2
  exit 1
}
# Waits for a condition with a deadline in seconds; false when the deadline passes first.
await() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
