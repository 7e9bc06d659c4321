; The setup program of Kolvo-Wandler for Windows, in German. It installs both
; programs, the help guide and the licence notice into the program files folder, puts
; "Kolvo-Wandler" and "Kolvo-Wandler Hilfe" into the Start menu for all users
; and registers an uninstaller with Windows. "/S" installs and uninstalls
; silently, for IT staff.
;
; It never reports an old program as replaced. Run by a person while
; Kolvo-Wandler runs, it asks to close it first. A program that still runs,
; silently or not, is replaced (or removed) when Windows starts next, and the
; exit code says so, with the codes of Windows Installer:
;
;   0     installed or removed
;   3010  installed or removed; a program that was running is replaced or
;         removed when Windows starts next
;   1602  cancelled by the person who runs it
;   1603  a running program could not be scheduled for replacement
;   1638  a newer version is installed, and stays as it is
;
;   makensis -DVERSION=1.0.0 -DPROGRAMS=<folder of the .exe files>
;            -DSOURCE=<source folder> -DNOTICE=<Lizenzen.txt> -DOUTFILE=<setup .exe>
;            kolvo-wandler.nsi

; A 64-bit setup program, like the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
; The files keep no dates of their own in the setup program, so that every
; build of one commit gives the same setup program.
SetDateSave off
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Kolvo-Wandler"
!define HELP "${PRODUCT} Hilfe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RESTART_NEEDED 3010
!define CANCELLED 1602
!define FAILED 1603
!define NEWER_INSTALLED 1638

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An update goes where the installed version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installiert ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "© Die Entwickler von ${PRODUCT}"

!define MUI_ICON "${SOURCE}\packaging\windows\kolvo-wandler.ico"
!define MUI_UNICON "${SOURCE}\packaging\windows\kolvo-wandler.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kolvo-wandler.exe"
!define MUI_FINISHPAGE_RUN_TEXT "${PRODUCT} jetzt starten"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; With a program to be replaced when Windows starts next, the last page
; offers to restart Windows instead of starting the program.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; The setup program and the uninstaller each need these, under names of their
; own (the uninstaller's begin with "un."); DONE says what they do to the
; programs.
!macro RunningPrograms UN DONE
  ; Whether one of the installed programs runs, in $R0 (1 or 0): Windows lets
  ; nobody write the file of a running program.
  Function ${UN}ProgramsRunning
    StrCpy $R0 0
    ${ForEach} $R1 0 1 + 1
      ${If} $R1 == 0
        StrCpy $R2 "$INSTDIR\kolvo-wandler.exe"
      ${Else}
        StrCpy $R2 "$INSTDIR\kolvo-wandeln.exe"
      ${EndIf}
      ${If} ${FileExists} $R2
        ClearErrors
        FileOpen $R3 $R2 a
        ${If} ${Errors}
          StrCpy $R0 1
        ${Else}
          FileClose $R3
        ${EndIf}
      ${EndIf}
    ${Next}
  FunctionEnd

  ; Asks the person who runs the setup to let it close the programs, and
  ; closes every window of theirs as its caption's button would; quits with
  ; CANCELLED when the answer is no, or when a program does not end (a
  ; kolvo-wandeln converting in a console) and the person gives up.
  Function ${UN}ClosePrograms
    Call ${UN}ProgramsRunning
    ${If} $R0 == 0
      Return
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${PRODUCT} läuft noch und muss geschlossen \
        werden, damit es ${DONE} werden kann. Kurse, die noch nicht gesichert sind, gehen \
        dabei verloren.$\n$\nOK: ${PRODUCT} jetzt schließen.$\nAbbrechen: nichts ändern." \
        IDOK close
    SetErrorLevel ${CANCELLED}
    Quit
    close:
    ; The main window, its help, and a message of the program that is open.
    StrCpy $R4 0
    ${Do}
      ${ForEach} $R1 0 2 + 1
        ${Select} $R1
          ${Case} 0
            FindWindow $R5 "" "${PRODUCT}"
          ${Case} 1
            FindWindow $R5 "" "${HELP}"
          ${Case} 2
            FindWindow $R5 "" "Kolvo 2014"
        ${EndSelect}
        ${If} $R5 <> 0
          SendMessage $R5 ${WM_CLOSE} 0 0 /TIMEOUT=2000
        ${EndIf}
      ${Next}
      Call ${UN}ProgramsRunning
      ${If} $R0 == 0
      ${OrIf} $R4 >= 50
        ${ExitDo}
      ${EndIf}
      Sleep 100
      IntOp $R4 $R4 + 1
    ${Loop}
    ${If} $R0 == 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} läuft noch, vielleicht \
          kolvo-wandeln in einer Eingabeaufforderung. Beenden Sie es, und wählen Sie dann \
          „Wiederholen“." IDRETRY close
      SetErrorLevel ${CANCELLED}
      Quit
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro RunningPrograms "" ersetzt
!insertmacro RunningPrograms "un." entfernt

Function .onInit
  ; The programs are 64-bit: their folder and registry are the 64-bit ones.
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} braucht ein 64-Bit-Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; A newer version stays as it is, as Windows Installer keeps it.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_ICONSTOP "Eine neuere Fassung von ${PRODUCT} ($0) ist bereits \
          installiert. Dieses Setup installiert die ältere Fassung ${VERSION} nicht." /SD IDOK
      SetErrorLevel ${NEWER_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
  ${IfNot} ${Silent}
    Call ClosePrograms
  ${EndIf}
FunctionEnd

; Puts the file given into the program folder under NAME. A file that a
; running program keeps from being written waits beside it as NAME.neu and
; takes its place when Windows starts next.
!macro InstallFile FILE NAME
  SetOverwrite try
  ClearErrors
  File "/oname=${NAME}" "${FILE}"
  ${If} ${Errors}
    SetOverwrite on
    File "/oname=${NAME}.neu" "${FILE}"
    Push "${NAME}"
    Call ReplaceAtRestart
  ${EndIf}
  SetOverwrite on
!macroend

; Has Windows put NAME.neu in the place of NAME (from the stack) when it
; starts next, or ends the setup with FAILED: it never ends as if it had
; replaced the file.
Function ReplaceAtRestart
  Exch $R0
  ; MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\$R0.neu", w "$INSTDIR\$R0", i 5) i .R1'
  ${If} $R1 == 0
    Delete "$INSTDIR\$R0.neu"
    MessageBox MB_ICONSTOP "$R0 wird noch verwendet und kann nicht ersetzt werden. Beenden \
        Sie ${PRODUCT}, und starten Sie das Setup noch einmal." /SD IDOK
    SetErrorLevel ${FAILED}
    Abort
  ${EndIf}
  DetailPrint "$R0 wird beim nächsten Start von Windows ersetzt."
  SetRebootFlag true
  Pop $R0
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !insertmacro InstallFile "${PROGRAMS}\kolvo-wandler.exe" "kolvo-wandler.exe"
  !insertmacro InstallFile "${PROGRAMS}\kolvo-wandeln.exe" "kolvo-wandeln.exe"
  !insertmacro InstallFile "${SOURCE}\window\hilfe.html" "${HELP}.html"
  !insertmacro InstallFile "${NOTICE}" "Lizenzen.txt"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"

  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kolvo-wandler.exe" "" \
    "$INSTDIR\kolvo-wandler.exe" 0 SW_SHOWNORMAL "" "Kursdateien für ASD-PC wandeln"
  ; A shortcut to the page itself, which Windows opens in the browser.
  CreateShortCut "$SMPROGRAMS\${HELP}.lnk" "$INSTDIR\${HELP}.html" "" "" 0 SW_SHOWNORMAL "" \
    "Anleitung zu ${PRODUCT}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kolvo-wandler.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${RESTART_NEEDED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  ; NSIS runs the uninstaller as a copy of itself in the temporary folder
  ; ($EXEDIR, then not $INSTDIR), which Windows would remove only when it
  ; starts next. A command that outlives the copy removes it, and its folder,
  ; as soon as the copy has ended, however it ends: it tries a second at a
  ; time, ten minutes at most, from the temporary folder, so that the program
  ; folder is not its working folder, which could not be removed. (Simple
  ; groups only: wine's cmd takes "@(" and an "else" in a loop otherwise.)
  ${If} $EXEDIR != $INSTDIR
    SetOutPath $TEMP
    ExecShell "" "$SYSDIR\cmd.exe" '/d /c for /l %n in (1,1,600) do \
        (del /f /q "$EXEPATH" 2>nul ) \
        & (if exist "$EXEPATH" ping -n 2 127.0.0.1 >nul ) \
        & (if not exist "$EXEPATH" rd "$EXEDIR" 2>nul )' SW_HIDE
  ${EndIf}
  ${IfNot} ${Silent}
    Call un.ClosePrograms
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${HELP}.lnk"
  ; A program that still runs goes when Windows starts next.
  Delete /REBOOTOK "$INSTDIR\kolvo-wandler.exe"
  Delete /REBOOTOK "$INSTDIR\kolvo-wandeln.exe"
  Delete /REBOOTOK "$INSTDIR\${HELP}.html"
  Delete /REBOOTOK "$INSTDIR\Lizenzen.txt"
  ; What an update left to take the place of a running program.
  Delete "$INSTDIR\kolvo-wandler.exe.neu"
  Delete "$INSTDIR\kolvo-wandeln.exe.neu"
  Delete "$INSTDIR\${HELP}.html.neu"
  Delete "$INSTDIR\Lizenzen.txt.neu"
  ; The uninstaller that started this copy of itself ends at once.
  StrCpy $0 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\Deinstallieren.exe"
    ${IfNot} ${Errors}
    ${OrIf} $0 >= 50
      ${ExitDo}
    ${EndIf}
    Sleep 100
    IntOp $0 $0 + 1
  ${Loop}
  Delete /REBOOTOK "$INSTDIR\Deinstallieren.exe"
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Function un.onUninstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${RESTART_NEEDED}
  ${EndIf}
FunctionEnd
