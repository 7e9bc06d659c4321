; The setup program of Kolvo-Wandler for Windows, in German. It installs both
; programs, the help guide and the licence notice into the program files folder, puts
; "Kolvo-Wandler" and "Kolvo-Wandler Hilfe" into the Start menu for all users
; and registers an uninstaller with Windows. "/S" installs and uninstalls
; silently, for IT staff.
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

!define PRODUCT "Kolvo-Wandler"
!define HELP "${PRODUCT} Hilfe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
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
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Function .onInit
  ; The programs are 64-bit: their folder and registry are the 64-bit ones.
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} braucht ein 64-Bit-Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\kolvo-wandler.exe"
  File "${PROGRAMS}\kolvo-wandeln.exe"
  File "/oname=${HELP}.html" "${SOURCE}\window\hilfe.html"
  File "/oname=Lizenzen.txt" "${NOTICE}"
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

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${HELP}.lnk"
  Delete "$INSTDIR\kolvo-wandler.exe"
  Delete "$INSTDIR\kolvo-wandeln.exe"
  Delete "$INSTDIR\${HELP}.html"
  Delete "$INSTDIR\Lizenzen.txt"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
