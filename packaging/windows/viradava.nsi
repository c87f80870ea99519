; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of «Ученик - Viradava», made by packaging/windows/make-package.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.0 -DSTAGE=DIR -DOUTFILE=FILE [-DSIGN=COMMAND] viradava.nsi
; STAGE holds what goes into the install folder: viradava-uchenik.exe, t4t.exe, examples\*.t4t,
; LICENSE.txt, README.txt, viradava.ico (the program's) and viradava-test.ico (the file type's),
; and examples-install.nsh / examples-uninstall.nsh, the File and Delete lines of the examples.
;
; SIGN, when given, is the command that signs a file named after it (sign.sh with the school's
; certificate): the uninstaller is signed before it goes in, the installer once it is made.
;
; Either one per-machine install for every account of a classroom machine, made by an
; administrator: the program into $PROGRAMFILES64\Viradava, its Start-menu shortcut, the .t4t
; file type, the examples beside the program (read-only to pupils, so that nobody changes an
; example for the next pupil) and an entry in «Установка и удаление программ», all in HKLM and
; the machine's folders; or an install for the user alone, without an administrator, into
; %LOCALAPPDATA%\Programs\Viradava with the file type, the shortcut and the entry in the user's
; own HKCU and Start menu. A page asks which (an administrator may choose either, anyone else
; the second only). t4t prints every right answer, so it is a component of its own that is left
; out unless chosen: in the dialog, or with /T4T when silent; its folder then goes on PATH (the
; machine's or the user's), and off it again with t4t.
;
; Silent:  setup.exe /S [/AllUsers | /CurrentUser] [/T4T] [/D=C:\Folder]
;          (/AllUsers unless /CurrentUser; /D= comes last and takes no quotes)
;          uninstall.exe /S

Unicode true
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
; An administrator is asked for elevation, anyone else runs as they are, for the user's own
; install.
RequestExecutionLevel highest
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
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

!define PRODUCT "Ученик - Viradava"
!define PUBLISHER "Viradava"
!define PROGID "Viradava.Test"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Viradava"
; Where PATH is kept: the machine's (HKLM) and the user's (HKCU).
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define USER_ENVIRONMENT "Environment"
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
!include nsDialogs.nsh
!include WinMessages.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is empty in .onInit unless /D= named a folder, and ApplyMode puts the
; mode's folder there (an update goes where the first install of the same kind went).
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
!define MUI_LANGDLL_REGISTRY_ROOT SHCTX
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
Page custom ModePage ModePageLeave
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
LangString ModeTitle ${LANG_RUSSIAN} "Для кого установить"
LangString ModeTitle ${LANG_ENGLISH} "Who the program is for"
LangString ModeSubtitle ${LANG_RUSSIAN} "Для всех пользователей компьютера или только для вас."
LangString ModeSubtitle ${LANG_ENGLISH} "Every user of this computer, or you alone."
LangString ModeAll ${LANG_RUSSIAN} "Для всех пользователей (нужны права администратора)"
LangString ModeAll ${LANG_ENGLISH} "For every user (needs an administrator)"
LangString ModeUser ${LANG_RUSSIAN} "Только для меня (в %LOCALAPPDATA%\Programs, без прав администратора)"
LangString ModeUser ${LANG_ENGLISH} "For me alone (in %LOCALAPPDATA%\Programs, no administrator needed)"
LangString PathTooLong ${LANG_RUSSIAN} "Переменная PATH слишком длинна, чтобы установщик изменил её без потерь: папка t4t в неё не добавлена (или не убрана из неё)."
LangString PathTooLong ${LANG_ENGLISH} "PATH is too long for the installer to change it without loss: t4t's folder was not added to it (or not taken out of it)."

; "all" (every user, HKLM) or "user" (this user alone, HKCU); DirGiven is 1 when /D= named the
; folder, which then stays whatever the mode.
Var Mode
Var DirGiven
; "ask" when the page asks for the mode.
Var AskMode
Var ModeAllButton
Var ModeUserButton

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
  WriteRegStr SHCTX "Software\Classes\.t4t" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.t4t\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Тест Viradava"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\viradava-test.ico"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell" "" "open"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" \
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
  ; A console opened anywhere finds t4t by its name.
  Call AddToPath
SectionEnd

; Last: what the earlier sections left behind and the entry in «Установка и удаление программ»,
; with the size of what is installed now.
Section "-Register"
  ; A pupil's machine installed over a teacher's install loses the teacher's tool.
  ${IfNot} ${SectionIsSelected} ${SecT4t}
    Delete "$INSTDIR\t4t.exe"
    Delete "$SMPROGRAMS\${T4T_HELP}.lnk"
    Call RemoveFromPath
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  ; The pages keep it only when they are shown; a silent install keeps it here.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  StrCpy $DirGiven 1
  ${If} $INSTDIR == ""
    StrCpy $DirGiven 0
  ${EndIf}
  ; The mode: asked for, or every user's for an administrator and the user's own for anyone else
  ; (a silent install without /CurrentUser is every user's, and needs an administrator).
  StrCpy $Mode ""
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode user
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode all
  ${EndIf}
  ${If} $Mode == ""
  ${AndIfNot} ${Silent}
    UserInfo::GetAccountType
    Pop $0
    StrCpy $Mode user
    ${If} $0 == "admin"
      StrCpy $Mode all
    ${EndIf}
    StrCpy $AskMode ask
  ${ElseIf} $Mode == ""
    StrCpy $Mode all
  ${EndIf}
  ${If} $AskMode != ask
  ${AndIf} $Mode == all
    !insertmacro RequireAdmin "$(NeedAdmin)"
  ${EndIf}
  Call ApplyMode
  ; The teacher's tool on a silent install only when asked for.
  ClearErrors
  ${GetOptions} $R0 "/T4T" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecT4t}
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

; The context of the mode: the shell's folders and SHCTX (HKLM or HKCU), and the folder, where
; /D= named none: the one of the last install of the same kind, else the default.
Function ApplyMode
  ${If} $Mode == user
    SetShellVarContext current
    StrCpy $1 "$LOCALAPPDATA\Programs\Viradava"
  ${Else}
    SetShellVarContext all
    StrCpy $1 "$PROGRAMFILES64\Viradava"
  ${EndIf}
  ${If} $DirGiven != 1
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
      StrCpy $0 $1
    ${EndIf}
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; The page of the mode, shown when the command line did not choose one.
Function ModePage
  ${If} $AskMode != ask
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 14u "$(ModeAll)"
  Pop $ModeAllButton
  ${NSD_CreateRadioButton} 0 30u 100% 14u "$(ModeUser)"
  Pop $ModeUserButton
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    EnableWindow $ModeAllButton 0
    StrCpy $Mode user
  ${EndIf}
  ${If} $Mode == all
    ${NSD_Check} $ModeAllButton
  ${Else}
    ${NSD_Check} $ModeUserButton
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeAllButton $0
  StrCpy $Mode user
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Mode all
  ${EndIf}
  Call ApplyMode
FunctionEnd

; PATH with t4t's folder ($INSTDIR) at its end, or without it: the machine's for every user's
; install, the user's own for the user's. NSIS holds ${NSIS_MAX_STRLEN} characters in a
; string; a PATH that does not fit would come back cut, so it is left as it is, and said so.
; $0: the PATH read ("" when there is none); $1: whether it could be read whole.
!macro PathFunctions un
Function ${un}ReadPath
  StrCpy $1 1
  ClearErrors
  ${If} $Mode == user
    ReadRegStr $0 HKCU "${USER_ENVIRONMENT}" "Path"
  ${Else}
    ReadRegStr $0 HKLM "${MACHINE_ENVIRONMENT}" "Path"
  ${EndIf}
  ${If} ${Errors}
    ; None, or one too long to be read: a value of that name is there only in the second case.
    StrCpy $0 ""
    StrCpy $2 0
    ${Do}
      ${If} $Mode == user
        EnumRegValue $3 HKCU "${USER_ENVIRONMENT}" $2
      ${Else}
        EnumRegValue $3 HKLM "${MACHINE_ENVIRONMENT}" $2
      ${EndIf}
      ${If} $3 == ""
        ${ExitDo}
      ${EndIf}
      ${If} $3 == "Path"
        StrCpy $1 0
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  StrLen $2 $0
  IntOp $3 ${NSIS_MAX_STRLEN} - 1
  ${If} $2 >= $3
    StrCpy $1 0
  ${EndIf}
FunctionEnd

Function ${un}WritePath
  ${If} $Mode == user
  ${AndIf} $0 == ""
    DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
  ${ElseIf} $Mode == user
    WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $0
  ${Else}
    WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT}" "Path" $0
  ${EndIf}
  ; Programs started from now on see it.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; $0 without the entries that are $INSTDIR (with or without a final ""), the others as they
; were; $4 is 1 when one was taken out.
Function ${un}WithoutInstDir
  StrCpy $5 ""
  StrCpy $6 ""
  StrCpy $4 0
  StrCpy $7 0
  StrLen $8 $0
  ; $6: the entry being read; $9 1 once an entry is kept, so that a ";" goes before the next.
  StrCpy $9 0
  ${Do}
    StrCpy $3 $0 1 $7
    ${If} $7 >= $8
    ${OrIf} $3 == ";"
      ${If} $6 == $INSTDIR
      ${OrIf} $6 == "$INSTDIR\"
        StrCpy $4 1
      ${ElseIf} $9 == 1
        StrCpy $5 "$5;$6"
      ${Else}
        StrCpy $5 $6
        StrCpy $9 1
      ${EndIf}
      StrCpy $6 ""
      ${If} $7 >= $8
        ${ExitDo}
      ${EndIf}
    ${Else}
      StrCpy $6 "$6$3"
    ${EndIf}
    IntOp $7 $7 + 1
  ${Loop}
  StrCpy $0 $5
FunctionEnd

Function ${un}RemoveFromPath
  Call ${un}ReadPath
  ${If} $1 != 1
    DetailPrint "$(PathTooLong)"
    Return
  ${EndIf}
  Call ${un}WithoutInstDir
  ${If} $4 == 1
    Call ${un}WritePath
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

Function AddToPath
  Call ReadPath
  ${If} $1 != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  ; Once, at the end, whatever an earlier install left.
  Call WithoutInstDir
  ${If} $0 == ""
    StrCpy $0 $INSTDIR
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  StrLen $2 $0
  IntOp $3 ${NSIS_MAX_STRLEN} - 1
  ${If} $2 >= $3
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  Call WritePath
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecT4t} "$(DescT4t)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetRegView 64
  ; The user's own install is the one whose folder the user's entry names; any other is every
  ; user's and needs an administrator.
  StrCpy $Mode all
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $Mode user
  ${EndIf}
  ${If} $Mode == user
    SetShellVarContext current
  ${Else}
    SetShellVarContext all
    !insertmacro RequireAdmin "$(NeedAdminUn)"
  ${EndIf}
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
  Call un.RemoveFromPath

  ; The file type, where it is still this program's.
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.t4t\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.t4t\OpenWithProgids"
  ReadRegStr $0 SHCTX "Software\Classes\.t4t" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.t4t" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "Software\Classes\.t4t"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
