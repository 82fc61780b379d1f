; The Windows installer Kresl5-<version>-setup.exe, made on Linux with makensis
; by scripts/installers.sh, which passes:
;   VERSION   the version, as 1.0.0
;   PAYLOAD   the folder of files to install (laid out by scripts/installers.sh)
;   LISTS     the folder of the generated file lists (files-*.nsh, remove-*.nsh)
;   OUTFILE   the installer to write
;
; Parts: VST 3 (the bundle, 64-bit and 32-bit, in the common VST3 folder),
; CLAP, VST 2.4 (Kresl564.dll in a folder the user chooses), and, left out
; unless chosen, VST 2.4 32-bit and CLAP 32-bit. What was installed is kept
; in the uninstall entry, and the uninstaller removes exactly that: the files,
; and the folders the install made when they are empty again.
;
; Command line: /S silent, /D=FOLDER the VST 2.4 folder (last on the line),
; /COMPONENTS=vst3,clap,vst2,vst2-32,clap-32 the parts to install (any of
; them, with a silent install as well), /VST2DIR32=FOLDER the 32-bit VST 2.4
; folder. The uninstaller takes /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Kresl5"
!define PUBLISHER "oakenpress"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kresl5"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; $INSTDIR is the VST 2.4 folder; the default is found in .onInit.
InstallDir ""
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var AppDir        ; the uninstaller and the read-me
Var Vst3Dir
Var ClapDir64
Var ClapDir32
Var Vst2Dir32
Var PresetDir     ; the shared VST 3 factory presets
Var MadeDirs      ; folders this install made, deepest first, each followed by |
Var Parts         ; the parts installed, each followed by ,
; What the uninstall entry records of an install, for removing it.
Var OldAppDir
Var OldVst2Dir
Var OldVst2Dir32
Var OldParts
Var OldMade

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_TEXT "VST 2.4 folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your 64-bit hosts look for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Kresl564.dll goes into this folder. Choose the folder that your hosts scan for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2.4 plug-in folder (64-bit)"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Page
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "VST 2.4 folder, 32-bit"
!define MUI_PAGE_HEADER_SUBTEXT "Where your 32-bit hosts look for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Kresl532.dll goes into this folder. Choose the folder that your 32-bit hosts scan for VST 2.4 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2.4 plug-in folder (32-bit)"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir32
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipVst2Page32
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

;${HasPart} LIST NAME VAR: VAR is 1 when NAME is in the comma-ended LIST, else 0.
!macro HasPartCall LIST NAME VAR
  ClearErrors
  ${WordFind} ",${LIST}" ",${NAME}," "E+1" ${VAR}
  ${If} ${Errors}
    StrCpy ${VAR} 0
  ${Else}
    StrCpy ${VAR} 1
  ${EndIf}
!macroend
!define HasPart '!insertmacro HasPartCall'

; The fixed folders, the same for the installer and the uninstaller.
!macro SetFolders
  SetRegView 64
  StrCpy $Vst3Dir "$COMMONFILES64\VST3"
  StrCpy $ClapDir64 "$COMMONFILES64\CLAP"
  StrCpy $ClapDir32 "$COMMONFILES32\CLAP"
  ReadEnvStr $0 "PROGRAMDATA"
  StrCpy $PresetDir "$0\VST3 Presets\${PUBLISHER}\${PRODUCT}"
!macroend

; Makes a folder and notes in $MadeDirs each level that did not exist.
!macro MakeDir DIR
  Push "${DIR}"
  Call MakeDirRecorded
!macroend
Function MakeDirRecorded
  Exch $0
  Push $1
  StrCpy $1 $0
  ${DoUntil} ${FileExists} "$1\*.*"
    StrCpy $MadeDirs "$MadeDirs$1|"
    ${GetParent} $1 $1
    ${If} $1 == ""
      ${ExitDo}
    ${EndIf}
  ${Loop}
  CreateDirectory $0
  Pop $1
  Pop $0
FunctionEnd

; Removes the install that the uninstall entry records: the files of each
; part it installed, then the folders it made, where they are empty again,
; and the entry itself. The uninstaller runs it, and so does the installer
; before it installs over an earlier install, so that a part now left out
; does not stay behind.
!macro RemoveRecorded un
Function ${un}RemoveRecorded
  Push $0
  SetRegView 64
  ReadRegStr $OldParts HKLM "${UNINSTALL_KEY}" "Parts"
  ReadRegStr $OldAppDir HKLM "${UNINSTALL_KEY}" "AppFolder"
  ReadRegStr $OldVst2Dir HKLM "${UNINSTALL_KEY}" "Vst2Folder"
  ReadRegStr $OldVst2Dir32 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
  ReadRegStr $OldMade HKLM "${UNINSTALL_KEY}" "MadeFolders"
  ${HasPart} $OldParts "vst3" $0
  ${If} $0 == 1
    !include "${LISTS}/remove-vst3.nsh"
    !include "${LISTS}/remove-vst3-presets.nsh"
  ${EndIf}
  ${HasPart} $OldParts "clap" $0
  ${If} $0 == 1
    !include "${LISTS}/remove-clap.nsh"
  ${EndIf}
  ${HasPart} $OldParts "vst2" $0
  ${If} $0 == 1
  ${AndIf} $OldVst2Dir != ""
    !include "${LISTS}/remove-vst2.nsh"
  ${EndIf}
  ${HasPart} $OldParts "vst2-32" $0
  ${If} $0 == 1
  ${AndIf} $OldVst2Dir32 != ""
    !include "${LISTS}/remove-vst2-32.nsh"
  ${EndIf}
  ${HasPart} $OldParts "clap-32" $0
  ${If} $0 == 1
    !include "${LISTS}/remove-clap-32.nsh"
  ${EndIf}
  ${If} $OldAppDir != ""
    Delete "$OldAppDir\Uninstall.exe"
    Delete "$OldAppDir\README.txt"
  ${EndIf}
  ${Do}
    ${WordFind} $OldMade "|" "+1" $0
    ${If} $0 == $OldMade
    ${OrIf} $0 == ""
      ${ExitDo}
    ${EndIf}
    RMDir $0
    StrLen $0 "$0|"
    StrCpy $OldMade $OldMade "" $0
  ${Loop}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Pop $0
FunctionEnd
!macroend
!insertmacro RemoveRecorded ""
!insertmacro RemoveRecorded "un."

Section "-Earlier install"
  Call RemoveRecorded
SectionEnd

; Each file list makes its part's folder, with MakeDir, and puts the files in.
Section "VST 3" SecVst3
  !include "${LISTS}\files-vst3.nsh"
  !include "${LISTS}\files-vst3-presets.nsh"
  StrCpy $Parts "$Partsvst3,"
SectionEnd

Section "CLAP" SecClap
  !include "${LISTS}\files-clap.nsh"
  StrCpy $Parts "$Partsclap,"
SectionEnd

Section "VST 2.4" SecVst2
  !include "${LISTS}\files-vst2.nsh"
  StrCpy $Parts "$Partsvst2,"
SectionEnd

Section /o "VST 2.4, 32-bit" SecVst2x32
  !include "${LISTS}\files-vst2-32.nsh"
  StrCpy $Parts "$Partsvst2-32,"
SectionEnd

Section /o "CLAP, 32-bit" SecClapx32
  !include "${LISTS}\files-clap-32.nsh"
  StrCpy $Parts "$Partsclap-32,"
SectionEnd

; Always: the uninstaller, the read-me and the uninstall entry. Runs last.
Section "-Uninstall entry"
  !insertmacro MakeDir "$AppDir"
  SetOutPath "$AppDir"
  File "${PAYLOAD}/README.txt"
  WriteUninstaller "$AppDir\Uninstall.exe"
  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$AppDir\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$AppDir\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$AppDir"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the uninstaller removes.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "AppFolder" "$AppDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Parts" "$Parts"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolders" "$MadeDirs"
  ${HasPart} $Parts "vst2" $0
  ${If} $0 == 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder" "$INSTDIR"
  ${EndIf}
  ${HasPart} $Parts "vst2-32" $0
  ${If} $0 == 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder32" "$Vst2Dir32"
  ${EndIf}
  ; The size of what was installed, in KiB, for the list of programs.
  StrCpy $1 0
  ${ForEach} $2 ${SecVst3} ${SecClapx32} + 1
    ${If} ${SectionIsSelected} $2
      SectionGetSize $2 $3
      IntOp $1 $1 + $3
    ${EndIf}
  ${Next}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Uninstall"
  Call un.RemoveRecorded
SectionEnd

LangString DESC_Vst3 ${LANG_ENGLISH} "The VST 3 plug-in, for 64-bit and 32-bit hosts, in the common VST3 folder."
LangString DESC_Clap ${LANG_ENGLISH} "The CLAP plug-in for 64-bit hosts, in the common CLAP folder."
LangString DESC_Vst2 ${LANG_ENGLISH} "The VST 2.4 plug-in Kresl564.dll for 64-bit hosts, in a folder you choose."
LangString DESC_Vst2x32 ${LANG_ENGLISH} "The VST 2.4 plug-in Kresl532.dll, only for 32-bit hosts."
LangString DESC_Clapx32 ${LANG_ENGLISH} "The CLAP plug-in for 32-bit hosts only."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} $(DESC_Vst3)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} $(DESC_Clap)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} $(DESC_Vst2)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2x32} $(DESC_Vst2x32)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClapx32} $(DESC_Clapx32)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Selects a section when NAME is in the /COMPONENTS= list, else unselects it.
!macro ChooseSection LIST NAME SECTION
  ${WordFind} ",${LIST}," ",${NAME}," "E*" $1
  ${If} ${Errors}
    !insertmacro UnselectSection ${SECTION}
  ${Else}
    !insertmacro SelectSection ${SECTION}
  ${EndIf}
!macroend

; The folder that an earlier install used, else the VST plug-in folder that
; Windows has on record for this registry view, else FALLBACK.
!macro DefaultVst2Folder VAR VIEW RECORDED FALLBACK
  SetRegView 64
  ReadRegStr ${VAR} HKLM "${UNINSTALL_KEY}" "${RECORDED}"
  ${If} ${VAR} == ""
    SetRegView ${VIEW}
    ReadRegStr ${VAR} HKLM "SOFTWARE\VST" "VSTPluginsPath"
    SetRegView 64
  ${EndIf}
  ${If} ${VAR} == ""
    StrCpy ${VAR} "${FALLBACK}"
  ${EndIf}
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Kresl5 ${VERSION} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  !insertmacro SetFolders
  StrCpy $AppDir "$PROGRAMFILES64\${PRODUCT}"
  ${If} $INSTDIR == ""
    !insertmacro DefaultVst2Folder $INSTDIR 64 "Vst2Folder" "$PROGRAMFILES64\VSTPlugins"
  ${EndIf}
  !insertmacro DefaultVst2Folder $Vst2Dir32 32 "Vst2Folder32" "$PROGRAMFILES32\VSTPlugins"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/VST2DIR32=" $1
  ${IfNot} ${Errors}
    StrCpy $Vst2Dir32 $1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/COMPONENTS=" $2
  ${IfNot} ${Errors}
    !insertmacro ChooseSection $2 "vst3" ${SecVst3}
    !insertmacro ChooseSection $2 "clap" ${SecClap}
    !insertmacro ChooseSection $2 "vst2" ${SecVst2}
    !insertmacro ChooseSection $2 "vst2-32" ${SecVst2x32}
    !insertmacro ChooseSection $2 "clap-32" ${SecClapx32}
  ${EndIf}
FunctionEnd

Function SkipVst2Page
  ${IfNot} ${SectionIsSelected} ${SecVst2}
    Abort
  ${EndIf}
FunctionEnd

Function SkipVst2Page32
  ${IfNot} ${SectionIsSelected} ${SecVst2x32}
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro SetFolders
FunctionEnd
