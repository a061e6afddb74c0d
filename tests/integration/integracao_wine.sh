#!/usr/bin/env bash
# The Windows integration suite in a Wine prefix of its own, with a stand-in schtasks.exe that
# answers at once: the program asks schtasks about its start-up task at every start, and Wine's
# own schtasks waits on a task service that can stall for minutes on a loaded machine.
# Usage: integracao_wine.sh integration_tests.exe console_fake.exe wine-run
set -euo pipefail
tests_exe=$1 console_fake=$2 wine_run=$3
source "$(dirname "$0")/../support/wine_prefix.sh"

# Wine's helper processes can outlive a run and keep whatever outputs they were handed: none of
# them gets the test's own, which CTest waits on.
"$wine_run" reg add 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /d native /f >/dev/null 2>&1
cp "$console_fake" "$WINEPREFIX/drive_c/windows/system32/schtasks.exe"
export FAKE_CONSOLE_LOG="Z:$work/schtasks.log" FAKE_CONSOLE_ANSWERS="Z:$work/sem-respostas"
status=0
"$wine_run" "$tests_exe" >"$work/saida.txt" 2>&1 </dev/null || status=$?
cat "$work/saida.txt"
exit "$status"
