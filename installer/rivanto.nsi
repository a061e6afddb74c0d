; Rivanto's Windows installer. It puts the program under Program Files, lists it among the
; installed programs and adds a Start menu shortcut. The uninstaller first asks a running copy to
; end (the program takes the tunnel down as it ends), then removes the start-up task, the files,
; the shortcut and the entry; the data folder goes only when the user asks for it (the checkbox
; on the uninstaller's page, or /REMOVERDADOS in silent mode).
;
; Built by CMake: makensis -DVERSAO=<program version> -DEXE=<stripped Rivanto.exe>
;                           -DSAIDA=<Rivanto-Setup.exe> rivanto.nsi

!ifndef VERSAO | EXE | SAIDA
  !error "VERSAO, EXE e SAIDA são definidos pela build"
!endif

Unicode true
; A 64-bit installer, like the program it installs.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rivanto"
; The event the running program waits on for a request to end (see the program's interrupt code).
!define EVENTO_ENCERRAR "Global\ZuvelEncerrar"

Name "Rivanto"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\Rivanto"
BrandingText "Rivanto ${VERSAO}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Rivanto.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "Escolha o que remover. Os dados do Rivanto (configurações, registros e chaves do túnel) ficam no computador, a menos que você marque a opção."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "Rivanto"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "Rivanto"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador do Rivanto"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "Rivanto"

; Asks a running copy to end and waits up to 30 seconds for it to be gone: the event's name
; disappears when the last process holding it has ended. A copy that could not be asked (an
; older build, or one that hangs) is then ended by name so its file can be replaced or removed.
!macro ENCERRAR_RIVANTO
  System::Call 'kernel32::OpenEventW(i 0x00100002, i 0, w "${EVENTO_ENCERRAR}") p .r0'
  ${If} $0 P<> 0
    DetailPrint "Encerrando o Rivanto aberto..."
    System::Call 'kernel32::SetEvent(p r0)'
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $1 0
    ${Do}
      Sleep 250
      System::Call 'kernel32::OpenEventW(i 0x00100000, i 0, w "${EVENTO_ENCERRAR}") p .r0'
      ${If} $0 P= 0
        ${ExitDo}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
      IntOp $1 $1 + 1
    ${LoopUntil} $1 >= 120
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM Rivanto.exe'
  Pop $0
!macroend

Function EncerrarRivanto
  !insertmacro ENCERRAR_RIVANTO
FunctionEnd

Function un.EncerrarRivanto
  !insertmacro ENCERRAR_RIVANTO
FunctionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Rivanto" SecRivanto
  SectionIn RO
  Call EncerrarRivanto

  SetOutPath "$INSTDIR"
  File "/oname=Rivanto.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"

  CreateShortcut "$SMPROGRAMS\Rivanto.lnk" "$INSTDIR\Rivanto.exe" "" "$INSTDIR\Rivanto.exe" 0

  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "DisplayName" "Rivanto"
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "Publisher" "Rivanto"
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\Rivanto.exe,0"
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKLM "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKLM "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE_DESINSTALAR}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${CHAVE_DESINSTALAR}" "EstimatedSize" $0
SectionEnd

Section "-un.Rivanto"
  Call un.EncerrarRivanto
  ; The start-up task would otherwise start a program that no longer exists at every sign-in.
  nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN Rivanto /F'
  Pop $0

  Delete "$INSTDIR\Rivanto.exe"
  ; Left beside the executable by a self-update until the new version's next start.
  Delete "$INSTDIR\Rivanto.exe.old"
  Delete "$INSTDIR\Desinstalar.exe"
  ; Not recursive: the folder was the user's choice and may hold things that are not ours.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Rivanto.lnk"
  DeleteRegKey HKLM "${CHAVE_DESINSTALAR}"
SectionEnd

Section /o "un.Remover também os dados do Rivanto" SecDados
  RMDir /r "$APPDATA\ZUVEL"
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  ; Silent uninstalls keep the data folder unless /REMOVERDADOS is given.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVERDADOS" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDados} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
