; SPDX-License-Identifier: MIT
; The Windows installer Kresl5-<version>-setup.exe, made on Linux with makensis
; by scripts/installers.sh, which passes:
;   VERSION   the version, as 1.0.0
;   PAYLOAD   the folder of files to install (laid out by scripts/installers.sh)
;   LISTS     the folder of the generated file lists (files-*.nsh)
;   ICON      the product's icon (.ico), for the installer, the uninstaller and
;             the entry in the list of installed programs
;   WELCOME   the picture of the welcome and finish pages (164 x 314 .bmp)
;   OUTFILE   the installer to write
;
; Parts: VST 3 (the bundle, 64-bit and 32-bit, in the common VST3 folder, and
; its presets in the common VST 3 preset folder), CLAP, VST 2.4 (Kresl564.dll
; in a folder the user chooses), and, left out unless chosen, VST 2.4 32-bit
; and CLAP 32-bit. Files with names of their own (the plug-ins) go into the
; formats' folders; everything else goes into folders of Kresl5's own: the
; read-me, the licence, the VST 2.4 programs (.fxp) and the uninstaller into
; C:\Program Files\Kresl5, the VST 3 presets into ...\VST3 Presets\oakenpress\Kresl5.
;
; Nothing of anyone else's is touched: a file that is already where a file of
; Kresl5 would go, and that this installer did not put there, stays as it is
; (the install says so and leaves Kresl5's file out). Every file written is
; recorded with its size and CRC-32 in C:\Program Files\Kresl5\installed-files.txt,
; with every folder the install made; the uninstaller, and the installer
; before it installs over an earlier install, remove exactly the recorded
; files that are still as they were written (a file changed since stays), and
; the recorded folders once they are empty.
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
!include "TextFunc.nsh"

!define PRODUCT "Kresl5"
!define PUBLISHER "oakenpress"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kresl5"
!define RECORD "installed-files.txt"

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
VIAddVersionKey "LegalCopyright" "Copyright 2027 the Kresl5 developers"

Var AppDir        ; the read-me, the licence, the VST 2.4 programs, the uninstaller
Var Vst3Dir
Var ClapDir64
Var ClapDir32
Var Vst2Dir32
Var PresetDir     ; the VST 3 factory presets
Var ProgramDir    ; the VST 2.4 factory programs (.fxp)
Var Parts         ; the parts installed, each followed by ,
Var Record        ; the record being written (a file handle), else empty
Var Kept          ; how many files were left as they were
Var PageText      ; the finish page's and the uninstall page's text
; What the uninstall entry records of an install, for removing it.
Var OldAppDir

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT}, a stereo effect for grit and lo-fi colour, as plug-ins for your hosts on Windows: VST 3, CLAP and VST 2.4, for 64-bit hosts (and, if you choose, 32-bit ones).$\r$\n$\r$\nClose your hosts before you go on. Click Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the MIT licence."
!insertmacro MUI_PAGE_LICENSE "${PAYLOAD}/LICENSE.txt"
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
!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "$PageText"
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishText
!insertmacro MUI_PAGE_FINISH

!define MUI_WELCOMEPAGE_TITLE "Remove ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "$PageText$\r$\nClose your hosts before you go on. Click Next to continue."
!insertmacro MUI_UNPAGE_WELCOME
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} is removed from the places that the first page names. This is the folder of its read-me, licence and uninstaller:"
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
  StrCpy $AppDir "$PROGRAMFILES64\${PRODUCT}"
  StrCpy $ProgramDir "$AppDir\VST 2.4 presets"
  StrCpy $Vst3Dir "$COMMONFILES64\VST3"
  StrCpy $ClapDir64 "$COMMONFILES64\CLAP"
  StrCpy $ClapDir32 "$COMMONFILES32\CLAP"
  ReadEnvStr $0 "PROGRAMDATA"
  StrCpy $PresetDir "$0\VST3 Presets\${PUBLISHER}\${PRODUCT}"
!macroend

; FileSum: takes a path from the stack and leaves "SIZE|CRC32" of the file's
; contents there, or "" when it cannot be read.
!macro FileSumFunction un
Function ${un}FileSum
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  ClearErrors
  FileOpen $1 $0 r
  ${If} ${Errors}
    StrCpy $0 ""
  ${Else}
    System::Call 'kernel32::GetFileSize(p r1, p 0) i .r2'
    IntOp $3 $2 + 1
    System::Alloc $3
    Pop $3
    StrCpy $4 0
    System::Call 'kernel32::ReadFile(p r1, p r3, i r2, *i .r4, p 0)'
    System::Call 'ntdll::RtlComputeCrc32(i 0, p r3, i r4) i .r4'
    System::Free $3
    FileClose $1
    StrCpy $0 "$2|$4"
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro FileSumFunction ""
!insertmacro FileSumFunction "un."

; Makes a folder and records each level that did not exist.
!macro MakeDir DIR
  Push "${DIR}"
  Call MakeDirRecorded
!macroend
Function MakeDirRecorded
  Exch $0
  Push $1
  StrCpy $1 $0
  ${DoUntil} ${FileExists} "$1\*.*"
    FileWrite $Record "d|$1$\r$\n"
    ${GetParent} $1 $1
    ${If} $1 == ""
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${IfNot} ${FileExists} "$0\*.*"
    CreateDirectory $0
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Puts one file of the payload at DIR\NAME and records it, unless something
; is there already (after an earlier install is removed, anything there is
; not this installer's): that stays as it is.
!macro PutFile DIR NAME SOURCE
  ${If} ${FileExists} "${DIR}\${NAME}"
    Push "${DIR}\${NAME}"
    Call KeepFile
  ${Else}
    !insertmacro MakeDir "${DIR}"
    SetOutPath "${DIR}"
    File "/oname=${NAME}" "${SOURCE}"
    Push "${DIR}\${NAME}"
    Call RecordFile
  ${EndIf}
!macroend
Function RecordFile
  Exch $0
  Push $1
  Push $0
  Call FileSum
  Pop $1
  FileWrite $Record "f|$1|$0$\r$\n"
  Pop $1
  Pop $0
FunctionEnd
Function KeepFile
  Exch $0
  DetailPrint "Left as it was (not put there by this installer): $0"
  IntOp $Kept $Kept + 1
  Pop $0
FunctionEnd

; Ours: takes a path from the stack and leaves 1 there when it is one that
; an install of Kresl5 writes (inside its own folders, or one of its plug-in
; files in the formats' folders), else 0, so that a damaged record cannot
; take anything else with it. Reads the VST 2.4 folders from the entry.
; PrefixIs PATH PREFIX VAR: VAR becomes 1 when PATH starts with PREFIX (in any
; case, as Windows compares names). Uses $2 and $3.
!macro PrefixIs PATH PREFIX VAR
  StrLen $3 "${PREFIX}"
  StrCpy $2 "${PATH}" $3
  ${If} $2 == "${PREFIX}"
    StrCpy ${VAR} 1
  ${EndIf}
!macroend
!macro OursFunction un
Function ${un}Ours
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  ClearErrors
  ${WordFind} "$0" "\..\" "E+1" $2
  ${If} ${Errors}
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
    ${If} $0 == "$2\Kresl564.dll"
    ${OrIf} $0 == "$3\Kresl532.dll"
    ${OrIf} $0 == "$ClapDir64\Kresl5.clap"
    ${OrIf} $0 == "$ClapDir32\Kresl5.clap"
      StrCpy $1 1
    ${EndIf}
    !insertmacro PrefixIs $0 "$AppDir\" $1
    !insertmacro PrefixIs $0 "$Vst3Dir\Kresl5.vst3\" $1
    !insertmacro PrefixIs $0 "$PresetDir\" $1
  ${EndIf}
  StrCpy $0 $1
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro OursFunction ""
!insertmacro OursFunction "un."

; Removes the install that the uninstall entry records: each recorded file
; that is still as it was written, then each recorded folder that is empty
; again, then the record and the entry itself. The uninstaller runs it, and
; so does the installer before it installs over an earlier install, so that a
; part now left out does not stay behind; the installer keeps on its new
; record the folders of the earlier install that stay (they still hold
; something), so that they go when they are empty at the last uninstall.
!macro RemoveRecorded un
Function ${un}RemoveRecorded
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  SetRegView 64
  ReadRegStr $OldAppDir HKLM "${UNINSTALL_KEY}" "AppFolder"
  ; The record is read from a copy, so that it can go at once and leave its
  ; folder empty.
  InitPluginsDir
  Delete "$PLUGINSDIR\earlier-${RECORD}"
  ${If} $OldAppDir != ""
  ${AndIf} ${FileExists} "$OldAppDir\${RECORD}"
    CopyFiles /SILENT "$OldAppDir\${RECORD}" "$PLUGINSDIR\earlier-${RECORD}"
    Delete "$OldAppDir\${RECORD}"
  ${EndIf}
  ClearErrors
  FileOpen $0 "$PLUGINSDIR\earlier-${RECORD}" r
  ${IfNot} ${Errors}
    ; The files.
    ${Do}
      ClearErrors
      FileRead $0 $1
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      ${TrimNewLines} $1 $1
      StrCpy $2 $1 2
      ${If} $2 == "f|"
        ; f|SIZE|CRC|PATH
        ${WordFind} $1 "|" "+2" $3
        ${WordFind} $1 "|" "+3" $4
        StrCpy $3 "$3|$4"
        ${WordFind} $1 "|" "+4" $2
        Push $2
        Call ${un}Ours
        Pop $4
        ${If} $4 != 1
          DetailPrint "Left alone (not a place that Kresl5 installs to): $2"
        ${Else}
          Push $2
          Call ${un}FileSum
          Pop $4
          ${If} $4 == $3
            Delete $2
            DetailPrint "Removed $2"
          ${ElseIf} $4 != ""
            DetailPrint "Left as it is (changed since it was installed): $2"
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Loop}
    ; The folders, emptiest first: every pass takes away the folders that no
    ; longer hold anything, until a pass removes none.
    ${Do}
      StrCpy $3 0
      FileSeek $0 0 SET
      ${Do}
        ClearErrors
        FileRead $0 $1
        ${If} ${Errors}
          ${ExitDo}
        ${EndIf}
        ${TrimNewLines} $1 $1
        StrCpy $2 $1 2
        ${If} $2 == "d|"
          StrCpy $2 $1 "" 2
          ${If} ${FileExists} "$2\*.*"
            ClearErrors
            RMDir $2
            ${IfNot} ${FileExists} "$2\*.*"
              IntOp $3 $3 + 1
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${Loop}
    ${LoopUntil} $3 == 0
    ; The folders that stay.
    ${If} $Record != ""
      FileSeek $0 0 SET
      ${Do}
        ClearErrors
        FileRead $0 $1
        ${If} ${Errors}
          ${ExitDo}
        ${EndIf}
        ${TrimNewLines} $1 $1
        StrCpy $2 $1 2
        ${If} $2 == "d|"
          StrCpy $2 $1 "" 2
          ${If} ${FileExists} "$2\*.*"
            FileWrite $Record "d|$2$\r$\n"
          ${EndIf}
        ${EndIf}
      ${Loop}
    ${EndIf}
    FileClose $0
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RemoveRecorded ""
!insertmacro RemoveRecorded "un."

; The record is written in the installer's own temporary folder and copied
; beside the uninstaller at the end.
Section "-Earlier install"
  InitPluginsDir
  FileOpen $Record "$PLUGINSDIR\${RECORD}" w
  StrCpy $Kept 0
  Call RemoveRecorded
  !insertmacro MakeDir "$AppDir"
SectionEnd

; Each file list puts its part's files in, with PutFile.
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

; Always: the read-me, the licence, the VST 2.4 programs when a VST 2.4 part
; is installed, the uninstaller, the record and the uninstall entry. Runs last.
Section "-Uninstall entry"
  !include "${LISTS}\files-app.nsh"
  ${HasPart} $Parts "vst2" $0
  ${HasPart} $Parts "vst2-32" $1
  ${If} $0 == 1
  ${OrIf} $1 == 1
    !include "${LISTS}\files-programs.nsh"
  ${EndIf}
  ${If} ${FileExists} "$AppDir\Uninstall.exe"
    Push "$AppDir\Uninstall.exe"
    Call KeepFile
  ${Else}
    WriteUninstaller "$AppDir\Uninstall.exe"
    Push "$AppDir\Uninstall.exe"
    Call RecordFile
  ${EndIf}
  FileClose $Record
  StrCpy $Record ""
  CopyFiles /SILENT "$PLUGINSDIR\${RECORD}" "$AppDir\${RECORD}"
  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$AppDir\Uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$AppDir\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$AppDir\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$AppDir"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Where the record is, and where each part went (for the uninstall page).
  WriteRegStr HKLM "${UNINSTALL_KEY}" "AppFolder" "$AppDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Parts" "$Parts"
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
  ${If} $Kept != 0
    DetailPrint "Files of the same names that were there already were left as they were: $Kept"
    ; The list stays on screen until Next.
    SetDetailsView show
    SetAutoClose false
  ${EndIf}
SectionEnd

Section "Uninstall"
  Call un.RemoveRecorded
SectionEnd

LangString DESC_Vst3 ${LANG_ENGLISH} "The VST 3 plug-in, for 64-bit and 32-bit hosts, in the common VST3 folder, and its presets."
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

; PartsText: $PageText gets one line for each part in $0 (the parts), naming
; where its files are; $1 and $2 are the VST 2.4 folders (64-bit, 32-bit).
; Uses $3.
!macro PartsText un
Function ${un}PartsText
  StrCpy $PageText ""
  ${HasPart} $0 "vst3" $3
  ${If} $3 == 1
    StrCpy $PageText "$PageTextVST 3:  $Vst3Dir\Kresl5.vst3$\r$\nVST 3 presets:  $PresetDir$\r$\n"
  ${EndIf}
  ${HasPart} $0 "clap" $3
  ${If} $3 == 1
    StrCpy $PageText "$PageTextCLAP:  $ClapDir64\Kresl5.clap$\r$\n"
  ${EndIf}
  ${HasPart} $0 "vst2" $3
  ${If} $3 == 1
    StrCpy $PageText "$PageTextVST 2.4:  $1\Kresl564.dll$\r$\n"
  ${EndIf}
  ${HasPart} $0 "vst2-32" $3
  ${If} $3 == 1
    StrCpy $PageText "$PageTextVST 2.4, 32-bit:  $2\Kresl532.dll$\r$\n"
  ${EndIf}
  ${HasPart} $0 "clap-32" $3
  ${If} $3 == 1
    StrCpy $PageText "$PageTextCLAP, 32-bit:  $ClapDir32\Kresl5.clap$\r$\n"
  ${EndIf}
  ${If} ${FileExists} "$ProgramDir\*.*"
    StrCpy $PageText "$PageTextVST 2.4 presets (.fxp):  $ProgramDir$\r$\n"
  ${EndIf}
  StrCpy $PageText "$PageTextRead-me, licence and uninstaller:  $AppDir$\r$\n"
FunctionEnd
!macroend
!insertmacro PartsText ""
!insertmacro PartsText "un."

Function FinishText
  StrCpy $0 $Parts
  StrCpy $1 $INSTDIR
  StrCpy $2 $Vst2Dir32
  Call PartsText
  StrCpy $PageText "Start your host; if it does not list Kresl5 by oakenpress, let it scan its plug-ins again (a rescan). Kresl5 is here:$\r$\n$\r$\n$PageText"
  ${If} $Kept != 0
    StrCpy $PageText "$PageText$\r$\nFiles of the same names that were there already were left as they were: $Kept (listed on the previous page)."
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro SetFolders
  SetRegView 64
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Parts"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
  Call un.PartsText
  StrCpy $PageText "This removes the files that the installer put here, unless they were changed since; anything else in these folders stays:$\r$\n$\r$\n$PageText"
FunctionEnd
