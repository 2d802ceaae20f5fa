; The Windows installer of the plug-in: the VST 3 bundle where each host looks
; for it, the interface pictures and the manual in the product's common data
; folder, and an uninstaller registered in the system's list of programs.
; Built by tools/windows/build-installer.sh, which passes on the command line:
;   PRODUCT     the product name ("Velmora 6"), which names bundle and folders
;   VENDOR      the maker ("Halvorn"), publisher and data folder
;   VERSION     the version text ("6.05")
;   BUNDLE      the built bundle folder, holding Contents\x86_64-win and x86-win
;   MANUAL      the manual PDF
;   FILES_NSH   a generated file of the pictures' install, record and delete
;               lines, one line for each picture by name
;   OUTFILE     the installer to write
;   COMPRESSOR  (optional) lzma by default
;
; On 64-bit Windows, 64-bit hosts look in the 64-bit Common Files\VST3 and
; 32-bit hosts in Common Files (x86)\VST3: each gets a bundle with its own
; module. On 32-bit Windows there is one Common Files\VST3, which gets the
; bundle with both modules.
; Installing and uninstalling run silently with /S.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
!ifdef COMPRESSOR
SetCompressor /SOLID ${COMPRESSOR}
!else
SetCompressor /SOLID lzma
!endif

!include "LogicLib.nsh"
!include "x64.nsh"
!include "${FILES_NSH}"

!define BUNDLE_NAME "${PRODUCT}.vst3"
!define MODULE_64 "Contents\x86_64-win"
!define MODULE_32 "Contents\x86-win"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
; The names of the pictures an install put in place, one value each: the next
; install removes them by name before it puts its own in place.
!define PICTURES_KEY "${UNINSTALL_KEY}\Pictures"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The product's common data folder (JUCE's common application-data folder,
; ProgramData) and the 64-bit registry view where there is one.
!macro UseMachineFolders
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; The data folder, which holds the uninstaller too.
  StrCpy $INSTDIR "$APPDATA\${VENDOR}\${PRODUCT}"
!macroend

Function .onInit
  !insertmacro UseMachineFolders
FunctionEnd

Function un.onInit
  !insertmacro UseMachineFolders
FunctionEnd

; INSTALL_MODULE FOLDER SUBFOLDER: one module of the bundle into the bundle
; folder FOLDER (which gets the bundle's layout).
!macro InstallModule FOLDER SUBFOLDER
  SetOutPath "${FOLDER}\${BUNDLE_NAME}\${SUBFOLDER}"
  File "/oname=${BUNDLE_NAME}" "${BUNDLE}\${SUBFOLDER}\${BUNDLE_NAME}"
!macroend

!macro RemoveModule FOLDER SUBFOLDER
  Delete "${FOLDER}\${BUNDLE_NAME}\${SUBFOLDER}\${BUNDLE_NAME}"
  RMDir "${FOLDER}\${BUNDLE_NAME}\${SUBFOLDER}"
!macroend

; Removes the bundle folder when nothing but our modules was in it, and the
; plug-in folder when no other plug-in is left in it.
!macro RemoveBundle FOLDER
  !insertmacro RemoveModule "${FOLDER}" "${MODULE_64}"
  !insertmacro RemoveModule "${FOLDER}" "${MODULE_32}"
  RMDir "${FOLDER}\${BUNDLE_NAME}\Contents"
  RMDir "${FOLDER}\${BUNDLE_NAME}"
  RMDir "${FOLDER}"
!macroend

; IsPictureName NAME: pushes 1 when NAME is a picture's file name, with no
; folder and no wildcard in it, else 0.
Function IsPictureName
  Exch $0
  Push $1
  Push $2
  StrCpy $2 $0 "" -4
  ${If} $2 != ".png"
    StrCpy $0 0
  ${Else}
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 $1
      ${If} $2 == ""
        StrCpy $0 1
        ${Break}
      ${ElseIf} $2 == "\"
      ${OrIf} $2 == "/"
      ${OrIf} $2 == ":"
      ${OrIf} $2 == "*"
      ${OrIf} $2 == "?"
        StrCpy $0 0
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Deletes, by name, the pictures an earlier install recorded. The record is
; outside input: a name that is not a plain picture name removes nothing.
Function RemoveRecordedPictures
  Push $0
  Push $1
  Push $2
  StrCpy $0 0
  ${Do}
    ClearErrors
    EnumRegValue $1 HKLM "${PICTURES_KEY}" $0
    ${If} ${Errors}
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
    Push $1
    Call IsPictureName
    Pop $2
    ${If} $2 == 1
      Delete "$INSTDIR\gui\$1"
    ${Else}
      DetailPrint "ignored the recorded picture name $1"
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "Install"
  ${If} ${RunningX64}
    !insertmacro InstallModule "$COMMONFILES64\VST3" "${MODULE_64}"
    !insertmacro InstallModule "$COMMONFILES32\VST3" "${MODULE_32}"
  ${Else}
    !insertmacro InstallModule "$COMMONFILES\VST3" "${MODULE_64}"
    !insertmacro InstallModule "$COMMONFILES\VST3" "${MODULE_32}"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=Sablewood Suite 6 Manual.pdf" "${MANUAL}"
  ; An earlier version's pictures go, by the names it recorded, so that none
  ; is left that the uninstaller would not know; the user's own files in the
  ; folder stay.
  Call RemoveRecordedPictures
  SetOutPath "$INSTDIR\gui"
  !insertmacro InstallPictures
  SetOutPath "$INSTDIR"
  DeleteRegKey HKLM "${PICTURES_KEY}"
  !insertmacro RecordPictures

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put in place, each file by name, and
; the folders it made when they are empty: anything else in them stays (a
; file the user put there, another maker's plug-in). The user's own files
; (presets, preferences, log) live in the per-user folder, which is not
; touched.
Section "Uninstall"
  !insertmacro RemoveBundle "$COMMONFILES64\VST3"
  !insertmacro RemoveBundle "$COMMONFILES32\VST3"
  !insertmacro RemoveBundle "$COMMONFILES\VST3"

  !insertmacro RemovePictures
  RMDir "$INSTDIR\gui"
  Delete "$INSTDIR\Sablewood Suite 6 Manual.pdf"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
