#!/usr/bin/env bash
# Rivanto.exe in its own window on a virtual screen, with a stand-in WebView2 runtime installed
# where the real one installs itself (the updater's registry key and the version folder): the
# program finds it, makes the view over its window with its settings and the bridge, navigates to
# its own address, answers a page message from the window bar (the window maximises and the view
# follows its size), and on /api/quit closes the view and ends.
# Usage: programa_test.sh Rivanto.exe EmbeddedBrowserWebView.dll wine-run
set -euo pipefail
rivanto=$1 runtime=$2 wine_run=$3

source "$(dirname "$0")/../support/wine_prefix.sh"
source "$(dirname "$0")/../support/xvfb.sh"
trap 'cleanup; stop_xvfb' EXIT

key='HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
"$wine_run" reg add "$key" /v pv /d 1.0.0.0 /f >/dev/null 2>&1
"$wine_run" reg add "$key" /v location /d 'C:\WebView2' /f >/dev/null 2>&1
folder="$WINEPREFIX/drive_c/WebView2/1.0.0.0/EBWebView/x64"
mkdir -p "$folder"
cp "$runtime" "$folder/EmbeddedBrowserWebView.dll"

log=$work/webview2.log
export FAKE_WEBVIEW2_LOG="Z:${log//\//\\}" FAKE_WEBVIEW2_MENSAGEM='{"id":7,"acao":"maximizar"}'
"$wine_run" "$rivanto" >"$work/saida.txt" 2>/dev/null </dev/null &
program=$!

address() { grep -ao 'http://127\.0\.0\.1:[0-9]\+/?t=[0-9a-f]\{32\}' "$work/saida.txt" | head -1; }
has_address() { [[ -n $(address) ]]; }
logged() { grep -qa -- "$1" "$log" 2>/dev/null; }
ended() { ! kill -0 "$program" 2>/dev/null; }

await 180 has_address || fail "sem a linha do endereço: $(cat "$work/saida.txt")"
url=$(address)
await 60 logged "^resposta " || fail "a mensagem da página não teve resposta: $(cat "$log" 2>&1)"

# The view is set up in this order before the page loads.
expected="ambiente em C:\\ProgramData\\ZUVEL\\janela
criar controlador
mensagens=1
devTools=0
barraDeStatus=0
script
ouvir mensagens"
[[ $(head -7 "$log" | tr -d '\r') == "$expected" ]] || fail "a vista foi montada assim: $(cat "$log")"
sed -n 8p "$log" | grep -qE '^limites 0,0,[0-9]+,[0-9]+$' || fail "sem os limites da vista: $(cat "$log")"
[[ $(sed -n 9,11p "$log") == $'visivel=1\nfoco 0\nnavegar '"$url" ]] ||
  fail "a vista não foi mostrada no endereço $url: $(cat "$log")"

# The window bar's "maximizar": answered with the window's state, and the view takes the screen.
grep -a '^resposta ' "$log" | grep -q '"id":7' || fail "resposta sem o id: $(cat "$log")"
grep -a '^resposta ' "$log" | grep -q '"maximizada":true' || fail "a janela não maximizou: $(cat "$log")"
await 30 logged '^limites 0,0,1366,' || fail "a vista não acompanhou a janela: $(cat "$log")"

curl -s -o /dev/null -X POST -H "X-Zuvel-Token: ${url##*\?t=}" "${url%%/\?t=*}/api/quit" ||
  fail "/api/quit não respondeu"
await 60 ended || fail "o programa não fechou depois de /api/quit"
status=0
wait "$program" || status=$?
[[ $status == 0 ]] || fail "o programa saiu com $status"
[[ $(tail -2 "$log" | tr -d '\r') == $'parar de ouvir 42\nfechar' ]] ||
  fail "a vista não foi fechada: $(cat "$log")"
zuvel_log="$WINEPREFIX/drive_c/ProgramData/ZUVEL/zuvel.log"
if grep -qa 'WebView2 indisponível' "$zuvel_log"; then fail "o programa não usou o WebView2"; fi
grep -qa 'Rivanto encerrado' "$zuvel_log" || fail "o programa não terminou em ordem"
echo "ok"
