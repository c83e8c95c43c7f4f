; The per-user setup of Keyvane: no administrator rights, installed into the user's own
; programs folder, which the user may write, so the list beside keyvane.exe works there.
; Built by CMake (packaging/CMakeLists.txt), which passes VERSION, VERSION_QUAD, URL, EXE,
; ICON, README, LICENSE and OUTFILE with -D.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Keyvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Keyvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Keyvane ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "Keyvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey "FileDescription" "Keyvane ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Keyvane developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\keyvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Keyvane"

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced or removed: Keyvane must not run meanwhile. It holds the
; named mutex "Keyvane" while it runs.
!macro RefuseWhileRunning
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Keyvane") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "Keyvane is running. Choose Exit in its tray icon's menu, then try again." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "Keyvane"
  SetOutPath "$INSTDIR"
  ; An older version's files are replaced; the user's shortcut.list is never touched.
  File "/oname=keyvane.exe" "${EXE}"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Keyvane.lnk" "$INSTDIR\keyvane.exe" "" "$INSTDIR\keyvane.exe" 0 \
    SW_SHOWNORMAL "" "Start programs from global keyboard shortcuts"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Keyvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keyvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Keyvane developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\keyvane.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$SMPROGRAMS\Keyvane.lnk"

  ; The logon entry goes too, when it starts this copy.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Keyvane"
  ${If} $0 == '"$INSTDIR\keyvane.exe" /auto'
    DeleteRegValue HKCU "${RUN_KEY}" "Keyvane"
  ${EndIf}

  ; The list is the user's work: asked for, and kept by a silent uninstall.
  ${If} ${FileExists} "$INSTDIR\shortcut.list"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Delete your shortcuts too?$\r$\n$\r$\n$INSTDIR\shortcut.list$\r$\n$\r$\nChoose No to keep the list for a later installation." \
      /SD IDNO IDNO keep_list
    Delete "$INSTDIR\shortcut.list"
  keep_list:
  ${EndIf}

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
