#!/usr/bin/env bash
# Rivanto.exe under Wine without the WebView2 runtime, in a prefix of its own: the interface
# opens in Edge's app mode when Edge is installed, else in the default browser through the
# system's rundll32, and the address line reaches standard output in every case, from a pipe and
# from a terminal. Stand-ins for msedge.exe and rundll32.exe record how they were started.
# Usage: reserva_test.sh Rivanto.exe console_fake.exe wine-run
set -euo pipefail
rivanto=$1 console_fake=$2 wine_run=$3

source "$(dirname "$0")/../support/wine_prefix.sh"
# Wine's console draws on a terminal with escape sequences, a blank as a cursor step: the steps
# become blanks again and the rest is dropped before the text is read.
sem_escapes() { sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1"; }
address_in() { sem_escapes "$1" | grep -qa 'Rivanto aberto em http://127\.0\.0\.1:[0-9]\+/?t=[0-9a-f]\{32\}'; }
address_of() { sem_escapes "$1" | grep -ao 'http://127\.0\.0\.1:[0-9]\+/?t=[0-9a-f]\{32\}' | head -1; }
logged() { [[ -s $work/abertos.log ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

"$wine_run" cmd /c exit 0 >/dev/null 2>&1 # makes the prefix
drive=$WINEPREFIX/drive_c
edge="$drive/Program Files (x86)/Microsoft/Edge/Application"
mkdir -p "$edge"
cp "$console_fake" "$edge/msedge.exe"
cp "$console_fake" "$drive/windows/system32/rundll32.exe"
"$wine_run" reg add 'HKCU\Software\Wine\DllOverrides' /v rundll32.exe /d native /f >/dev/null 2>&1
export FAKE_CONSOLE_LOG="Z:${work//\//\\}\\abertos.log" FAKE_CONSOLE_ANSWERS="Z:${work//\//\\}\\nada"

# Starts the program (no ZUVEL_NO_WINDOW: it tries its own window first) with its output in
# saida.txt, waits for the address line and, when asked, for a stand-in to be started; then ends it
# as the page's close button does, through /api/quit, and it must go.
run_once() {
  local esperar_abertura=$1
  rm -f "$work/abertos.log" "$work/saida.txt"
  "$wine_run" "$rivanto" >"$work/saida.txt" 2>/dev/null &
  local program=$!
  await 180 address_in "$work/saida.txt" || fail "sem a linha do endereço: $(cat "$work/saida.txt")"
  if [[ $esperar_abertura == sim ]]; then
    await 60 logged || fail "nenhum navegador foi aberto"
  fi
  local url
  url=$(address_of "$work/saida.txt")
  curl -s -o /dev/null -X POST -H "X-Zuvel-Token: ${url##*\?t=}" "${url%%/\?t=*}/api/quit" ||
    fail "/api/quit não respondeu"
  await 60 ended "$program" || fail "o programa não fechou depois de /api/quit"
  wineserver -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true
}

# 1. No runtime, Edge installed: Edge in app mode on the address.
run_once sim
expected="msedge [--app=$(address_of "$work/saida.txt")] [--window-size=1100,760]"
[[ $(tr -d '\r' <"$work/abertos.log") == "$expected" ]] ||
  fail "Edge: esperado '$expected', veio '$(cat "$work/abertos.log")'"
grep -qa 'WebView2 indisponível; abrindo no Edge' "$drive/ProgramData/ZUVEL/zuvel.log" ||
  fail "o log não diz que o WebView2 faltou"

# 2. No Edge: the default browser through rundll32.
rm "$edge/msedge.exe"
run_once sim
expected="rundll32 [url.dll,FileProtocolHandler] [$(address_of "$work/saida.txt")]"
[[ $(tr -d '\r' <"$work/abertos.log") == "$expected" ]] ||
  fail "rundll32: esperado '$expected', veio '$(cat "$work/abertos.log")'"

# 3. Neither: nothing opens, the address is still printed and the program keeps serving.
rm "$drive/windows/system32/rundll32.exe"
run_once nao
[[ ! -e $work/abertos.log ]] || fail "algo foi aberto: $(cat "$work/abertos.log")"

# From a terminal (a pseudo-terminal, as a console window gives): the line appears there too.
rm -f "$work/terminal.txt"
ZUVEL_NO_WINDOW=1 script -qfec "'$wine_run' '$rivanto'" "$work/terminal.txt" >/dev/null 2>&1 &
terminal=$!
await 180 address_in "$work/terminal.txt" || fail "sem a linha do endereço no terminal: $(cat "$work/terminal.txt")"
wineserver -k 2>/dev/null || true
wait "$terminal" 2>/dev/null || true
echo "ok"
