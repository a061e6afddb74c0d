#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install, the uninstall entry
# read back, the installed program started from its place, and a silent uninstall that ends the
# running program through its orderly shutdown, removes the start-up task, the files, the shortcut
# and the entry, and keeps the data folder; then a second round in which the installed program
# updates itself to a newer build waiting in its update folder, and whose uninstall is asked to
# remove the data folder too.
# Usage: instalador_test.sh Rivanto-Setup.exe console_fake.exe wine-run objdump
set -euo pipefail
setup=$1 console_fake=$2 wine_run=$3 objdump=$4

source "$(dirname "$0")/../support/wine_prefix.sh"
gone() { ! kill -0 "$1" 2>/dev/null; }

drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/Rivanto"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Rivanto.lnk"
data=$drive/ProgramData/ZUVEL
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rivanto'

# One value of the uninstall entry, from the 64-bit view, as `reg query` shows it.
value() {
  "$wine_run" reg query "$key" /v "$1" /reg:64 | tr -d '\r' | sed -n "s/^ *$1 \+REG_[A-Z_]\+ \+//p"
}
expect_value() {
  local got
  got=$(value "$1")
  [[ $got == "$2" ]] || fail "$1 é '$got', esperado '$2'"
}
uninstall() {
  "$wine_run" 'C:\Program Files\Rivanto\Desinstalar.exe' /S "$@" || fail "o desinstalador saiu com erro"
  # The uninstaller runs from a copy of itself and returns at once; it is done when Wine is idle.
  timeout 300 wineserver -w || fail "o desinstalador não terminou"
}

"$wine_run" "$setup" /S || fail "o instalador saiu com erro"
[[ -f $installed/Rivanto.exe ]] || fail "Rivanto.exe não foi instalado"
[[ -f $installed/Desinstalar.exe ]] || fail "o desinstalador não foi instalado"
[[ -f $shortcut ]] || fail "o atalho do menu Iniciar não foi criado"
if "$objdump" -h "$installed/Rivanto.exe" | grep -q '\.debug_'; then
  fail "o Rivanto.exe instalado não foi reduzido (strip)"
fi
echo "Rivanto.exe instalado: $(stat -c %s "$installed/Rivanto.exe") bytes"

expect_value DisplayName Rivanto
expect_value Publisher Rivanto
expect_value InstallLocation 'C:\Program Files\Rivanto'
expect_value DisplayIcon 'C:\Program Files\Rivanto\Rivanto.exe,0'
expect_value UninstallString '"C:\Program Files\Rivanto\Desinstalar.exe"'
expect_value QuietUninstallString '"C:\Program Files\Rivanto\Desinstalar.exe" /S'
expect_value NoModify 0x1
expect_value NoRepair 0x1
files_kb=$(( ($(stat -c %s "$installed/Rivanto.exe") + $(stat -c %s "$installed/Desinstalar.exe")) / 1024 ))
estimated=$(( $(value EstimatedSize) ))
(( estimated >= files_kb - 8 && estimated <= files_kb + 8 )) ||
  fail "EstimatedSize é $estimated KB, os arquivos somam $files_kb KB"

# The installed program starts from its place and prints its address.
output=$work/saida.txt
ZUVEL_NO_WINDOW=1 "$wine_run" 'C:\Program Files\Rivanto\Rivanto.exe' >"$output" 2>/dev/null &
program=$!
await 180 grep -q '^Rivanto aberto em http://127\.0\.0\.1:[0-9]\+/?t=[0-9a-f]\{32\}' "$output" ||
  fail "o Rivanto instalado não abriu: $(cat "$output")"
# The entry shows the version of the program it installed.
version=$(sed -n 's/.*Rivanto \([^ ]\+\) iniciando.*/\1/p' "$data/zuvel.log" | tail -1)
[[ -n $version ]] || fail "o Rivanto não registrou sua versão no log"
expect_value DisplayVersion "$version"

# A stand-in schtasks.exe records what the uninstaller asks of it.
cp "$console_fake" "$drive/windows/system32/schtasks.exe"
"$wine_run" reg add 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /d native /f >/dev/null 2>&1
export FAKE_CONSOLE_LOG="Z:$work/schtasks.log" FAKE_CONSOLE_ANSWERS="Z:$work/sem-respostas"

uninstall
await 60 gone "$program" || fail "o Rivanto continuou aberto depois da desinstalação"
[[ $(tail -1 "$data/zuvel.log") == *" Rivanto encerrado" ]] ||
  fail "o Rivanto não terminou pelo encerramento normal: $(tail -3 "$data/zuvel.log")"
grep -qxF 'schtasks [/Delete] [/TN] [Rivanto] [/F]' "$work/schtasks.log" ||
  fail "a tarefa de início não foi removida: $(cat "$work/schtasks.log" 2>/dev/null)"
[[ ! -e $installed ]] || fail "a pasta de instalação ficou: $(ls "$installed")"
[[ ! -e $shortcut ]] || fail "o atalho do menu Iniciar ficou"
if "$wine_run" reg query "$key" /reg:64 >/dev/null 2>&1; then fail "a entrada de desinstalação ficou"; fi
[[ -f $data/zuvel.log ]] || fail "a pasta de dados foi removida sem ser pedido"

# Second round: an update. A verified newer build waits in the update folder (the installed file
# with only its version marker changed); the installed program swaps itself for it at start, the
# new version confirms itself and records its version in the entry.
"$wine_run" "$setup" /S || fail "a reinstalação saiu com erro"
[[ -f $installed/Rivanto.exe ]] || fail "Rivanto.exe não foi reinstalado"
mkdir -p "$data/atualizacao"
nova=$data/atualizacao/Rivanto-0.9.8.exe
perl -0777 -pe 's/rivanto-versao=0\.9\.7;/rivanto-versao=0.9.8;/' "$installed/Rivanto.exe" >"$nova"
cmp -s "$nova" "$installed/Rivanto.exe" && fail "a marca de versão não está no Rivanto.exe"
printf '{"versao":"0.9.8","url":"https://downloads.invalid/Rivanto.exe","sha256":"%s","tamanho":%d}' \
  "$(sha256sum "$nova" | cut -d' ' -f1)" "$(stat -c %s "$nova")" >"$nova.json"
cp "$nova" "$work/nova.exe"
ZUVEL_NO_WINDOW=1 "$wine_run" 'C:\Program Files\Rivanto\Rivanto.exe' --minimizado >/dev/null 2>&1 ||
  fail "a versão antiga não terminou bem ao passar para a nova"
await 180 grep -q ' atualizado para 0\.9\.8$' "$data/zuvel.log" ||
  fail "a versão nova não se confirmou: $(tail -5 "$data/zuvel.log")"
grep -q ' atualização: abri a versão 0\.9\.8, fechando a 0\.9\.7$' "$data/zuvel.log" ||
  fail "a troca não foi registrada: $(tail -5 "$data/zuvel.log")"
new_version_serves() { sed -n '/atualizado para 0\.9\.8/,$p' "$data/zuvel.log" | grep -q ' interface em http'; }
await 60 new_version_serves || fail "a versão nova não abriu a interface: $(tail -5 "$data/zuvel.log")"
cmp -s "$installed/Rivanto.exe" "$work/nova.exe" || fail "o Rivanto.exe instalado não é a versão nova"
await 60 test ! -e "$installed/Rivanto.exe.old" || fail "a versão antiga ficou ao lado"
expect_value DisplayVersion 0.9.8

# Asked to, the uninstaller ends the new version and removes the data folder as well.
uninstall /REMOVERDADOS
[[ ! -e $data ]] || fail "a pasta de dados ficou com /REMOVERDADOS"
[[ ! -e $installed ]] || fail "a pasta de instalação ficou na segunda rodada"
echo "instalador ok"
