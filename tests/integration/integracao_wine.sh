#!/usr/bin/env bash
# The Windows integration suite in a Wine prefix of its own, with stand-ins for schtasks.exe and
# powershell.exe that answer at once (the program asks schtasks about its start-up task at every
# start, and Wine's own schtasks waits on a task service that can stall for minutes on a loaded
# machine) and a stand-in WireGuard installed where WireGuard for Windows installs itself.
# The suite runs as a Brazilian user's Windows does, in Portuguese: the system's own texts (error
# reasons above all) come back in the user's language, with its accents.
# Usage: integracao_wine.sh integration_tests.exe console_fake.exe wireguard_fake.exe wine-run [test options]
set -euo pipefail
tests_exe=$1 console_fake=$2 wireguard_fake=$3 wine_run=$4
shift 4 # the rest goes to the tests, e.g. --gtest_filter=…
source "$(dirname "$0")/../support/wine_prefix.sh"
# The locale is made for this run (the machine need not have it installed), since Wine takes the
# user's language and the file names' encoding from it.
mkdir -p "$work/locale"
localedef -i pt_BR -f UTF-8 "$work/locale/pt_BR.UTF-8" >/dev/null 2>&1 || true # warnings exit 1
[[ -d $work/locale/pt_BR.UTF-8 ]] || fail "o locale pt_BR.UTF-8 não pôde ser gerado (pacote locales)"
export LOCPATH=$work/locale LANG=pt_BR.UTF-8
unset LC_ALL

# Wine's helper processes can outlive a run and keep whatever outputs they were handed: none of
# them gets the test's own, which CTest waits on.
for tool in schtasks.exe powershell.exe; do
  "$wine_run" reg add 'HKCU\Software\Wine\DllOverrides' /v $tool /d native /f >/dev/null 2>&1
done
cp "$console_fake" "$WINEPREFIX/drive_c/windows/system32/schtasks.exe"
cp "$console_fake" "$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
wireguard="$WINEPREFIX/drive_c/Program Files/WireGuard"
mkdir -p "$wireguard"
cp "$wireguard_fake" "$wireguard/wireguard.exe"
cp "$wireguard_fake" "$wireguard/wg.exe"
export FAKE_CONSOLE_LOG="Z:$work/schtasks.log" FAKE_CONSOLE_ANSWERS="Z:$work/sem-respostas"
status=0
"$wine_run" "$tests_exe" "$@" >"$work/saida.txt" 2>&1 </dev/null || status=$?
cat "$work/saida.txt"
exit "$status"
