; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of «Ученик - Viradava», made by packaging/windows/make-package.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.0 -DSTAGE=DIR -DOUTFILE=FILE viradava.nsi
; STAGE holds what goes into the install folder: viradava-uchenik.exe, t4t.exe, examples\*.t4t,
; LICENSE.txt, README.txt, viradava.ico (the program's) and viradava-test.ico (the file type's),
; and examples-install.nsh / examples-uninstall.nsh, the File and Delete lines of the examples.
;
; One per-machine install for every account of a classroom machine, made by an administrator:
; the program into $PROGRAMFILES64\Viradava, its Start-menu shortcut, the .t4t file type, the
; examples beside the program (read-only to pupils, so that nobody changes an example for the next
; pupil) and an entry in «Установка и удаление программ». t4t prints every right answer, so it is
; a component of its own that is left out unless chosen: in the dialog, or with /T4T when silent.
;
; Silent:  setup.exe /S [/T4T] [/D=C:\Folder]   (/D= comes last and takes no quotes)
;          uninstall.exe /S

Unicode true
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "makensis needs -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE"
!endif
!ifndef STAGE
  !error "makensis needs -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE"
!endif
!ifndef OUTFILE
  !error "makensis needs -DVERSION=X.Y.Z -DSTAGE=DIR -DOUTFILE=FILE"
!endif

!define PRODUCT "Ученик - Viradava"
!define PUBLISHER "Viradava"
!define PROGID "Viradava.Test"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Viradava"
!define PROGRAM "viradava-uchenik.exe"
; The shortcuts' names are the same in either language of the installer, so that the uninstaller,
; whatever its language, finds them.
!define T4T_HELP "t4t - справка"
; Windows' own code for a program that needs the rights of an administrator.
!define ERROR_ELEVATION_REQUIRED 740

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Viradava"
; An update goes where the first install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\viradava.ico"
!define MUI_UNICON "${STAGE}\viradava.ico"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_FINISHPAGE_NOAUTOCLOSE
; The language chosen is kept with the entry, for the uninstaller and the next update.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!define MUI_LANGDLL_WINDOWTITLE "Язык / Language"
!define MUI_LANGDLL_INFO "Выберите язык установки.$\r$\nPlease select a language."
; The GPL asks nobody to accept it for installing or running the program: the page shows it with
; «Далее», not «Принимаю».
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenceBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one taken when the system's own is neither.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString LicenceBottom ${LANG_RUSSIAN} "Это свободная программа: чтобы установить её и работать с ней, принимать лицензию не нужно. Лицензия говорит, на каких условиях программу можно изменять и распространять."
LangString LicenceBottom ${LANG_ENGLISH} "This is free software: you need not accept the licence to install or run it. The licence says on what terms you may change and share the program."
LangString SectionProgram ${LANG_RUSSIAN} "Ученик - Viradava"
LangString SectionProgram ${LANG_ENGLISH} "Ученик - Viradava (the pupil's program)"
LangString SectionT4t ${LANG_RUSSIAN} "t4t - программа учителя"
LangString SectionT4t ${LANG_ENGLISH} "t4t - the teacher's tool"
LangString DescProgram ${LANG_RUSSIAN} "Программа, в которой ученик проходит тест, и примеры тестов."
LangString DescProgram ${LANG_ENGLISH} "The program in which a pupil takes a test, and example tests."
LangString DescT4t ${LANG_RUSSIAN} "Делает тесты и показывает их вместе с верными ответами: только для компьютера учителя."
LangString DescT4t ${LANG_ENGLISH} "Makes tests and shows them with their right answers: for the teacher's computer only."
LangString NeedAdmin ${LANG_RUSSIAN} "Установить программу для всех пользователей может только администратор."
LangString NeedAdmin ${LANG_ENGLISH} "Only an administrator can install the program for every user."
LangString NeedAdminUn ${LANG_RUSSIAN} "Удалить программу может только администратор."
LangString NeedAdminUn ${LANG_ENGLISH} "Only an administrator can remove the program."

; Only an administrator writes to Program Files and HKLM; a silent run says so in its exit code.
!macro RequireAdmin text
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
    Quit
  ${EndIf}
!macroend

Section "!$(SectionProgram)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\${PROGRAM}"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  File "${STAGE}\viradava-test.ico"
  SetOutPath "$INSTDIR\examples"
  !include "${STAGE}\examples-install.nsh"
  SetOutPath "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ; The file type: a double-click on a test opens it in the program.
  WriteRegStr HKLM "Software\Classes\.t4t" "" "${PROGID}"
  WriteRegStr HKLM "Software\Classes\.t4t\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Тест Viradava"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\viradava-test.ico"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell" "" "open"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" \
    '"$INSTDIR\${PROGRAM}" "%1"'
  ; Explorer reads the file types again at once, not at the next logon.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section /o "$(SectionT4t)" SecT4t
  SetOutPath "$INSTDIR"
  File "${STAGE}\t4t.exe"
  ; A console with t4t's help, in the install folder, where t4t.exe can be called by its name.
  CreateShortcut "$SMPROGRAMS\${T4T_HELP}.lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\t4t.exe" --help"' "$INSTDIR\viradava-test.ico" 0
SectionEnd

; Last: what the earlier sections left behind and the entry in «Установка и удаление программ»,
; with the size of what is installed now.
Section "-Register"
  ; A pupil's machine installed over a teacher's install loses the teacher's tool.
  ${IfNot} ${SectionIsSelected} ${SecT4t}
    Delete "$INSTDIR\t4t.exe"
    Delete "$SMPROGRAMS\${T4T_HELP}.lnk"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  ; The pages keep it only when they are shown; a silent install keeps it here.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetShellVarContext all
  SetRegView 64
  !insertmacro RequireAdmin "$(NeedAdmin)"
  ; The teacher's tool on a silent install only when asked for.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/T4T" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecT4t}
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecT4t} "$(DescT4t)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  !insertmacro RequireAdmin "$(NeedAdminUn)"
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; The files the installer put down, one by one: the folder itself goes only when nothing else is
; left in it, since /D= may have named a folder that holds other things too. The school's setting
; (%ProgramData%\viradava\viradava.conf) is the school's and stays.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${T4T_HELP}.lnk"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\t4t.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\viradava-test.ico"
  !include "${STAGE}\examples-uninstall.nsh"
  RMDir "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The file type, where it is still this program's.
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegValue HKLM "Software\Classes\.t4t\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\.t4t\OpenWithProgids"
  ReadRegStr $0 HKLM "Software\Classes\.t4t" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKLM "Software\Classes\.t4t" ""
  ${EndIf}
  DeleteRegKey /ifempty HKLM "Software\Classes\.t4t"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
