; The Windows installer of co2tool: a per-user install, without administrator rights, into
; %LOCALAPPDATA%\Programs\co2tool, with a Start-menu entry for the window, an uninstaller that
; Windows' "Installed apps" lists, and, as an option, co2ctl's folder on the user's PATH.
;
; Made by scripts/windows-package, which assembles the portable folder first and passes:
;   VERSION     the build's version (co2tool 1.0.0+git20261216.58.abc1234)
;   VERSION4    the same as four numbers, for the file's version resource (1.0.0.0)
;   FILES       the generated list of the portable folder's files (File lines), and UNFILES
;               the matching Delete and RMDir lines: the uninstaller removes what was
;               installed, and nothing the user put beside it
;   HELPER      path_entry.exe (path_entry.c), which edits the user's Path
;   ICON        the installer's icon (the window's, src/app/icons/co2tool.ico)
;   PICTURE     the picture of the welcome and finish pages (164 x 314, the window's icon)
;   SIZE_KB     the installed size, in KiB; OUTFILE the installer to make
;
; Silent with /S; /PATH also puts co2ctl on PATH (silent or not), /D=FOLDER (last, unquoted)
; installs elsewhere. The uninstaller is silent with /S too. It keeps the user's settings
; (a comm.set the user saved, the COMn-address.txt files), as Windows programs keep theirs,
; unless asked on its components page or with /REMOVESETTINGS.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS Win10
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinVer.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\co2tool"
!define PUBLISHER "co2tool developers"

Name "co2tool"
; The window's title as it is; NSIS would add a page's subcaption after it.
Caption "co2tool ${VERSION}"
SubCaption 0 ""
SubCaption 1 ""
SubCaption 2 ""
SubCaption 3 ""
SubCaption 4 ""
UninstallCaption "co2tool ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\co2tool"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "co2tool ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "co2tool"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "co2tool ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT licence; Qt under the LGPL-3"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\co2tool.exe"

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the system's language where it has it, English elsewhere.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString ProgramDescription ${LANG_ENGLISH} "The window (co2tool), co2ctl and co2sim, with the Qt and C++ run-time libraries they need."
LangString ProgramDescription ${LANG_SIMPCHINESE} "调试窗口 (co2tool)、co2ctl 和 co2sim，以及它们所需的 Qt 和 C++ 运行库。"
LangString PathName ${LANG_ENGLISH} "co2ctl on PATH"
LangString PathName ${LANG_SIMPCHINESE} "将 co2ctl 加入 PATH"
LangString PathDescription ${LANG_ENGLISH} "Adds co2ctl's folder to your PATH, so that co2ctl runs in any command prompt opened afterwards. Uninstalling takes it off again."
LangString PathDescription ${LANG_SIMPCHINESE} "把 co2ctl 所在的文件夹加入当前用户的 PATH，之后打开的命令提示符中可直接运行 co2ctl。卸载时会将其移除。"
LangString PathAddFailed ${LANG_ENGLISH} "co2ctl's folder could not be added to your PATH. co2tool is installed, and co2ctl runs from $INSTDIR."
LangString PathAddFailed ${LANG_SIMPCHINESE} "无法把 co2ctl 的文件夹加入 PATH。co2tool 已安装，co2ctl 可在 $INSTDIR 中运行。"
LangString PathRemoveFailed ${LANG_ENGLISH} "$INSTDIR could not be taken off your PATH: remove it under Settings, $\"Edit environment variables for your account$\"."
LangString PathRemoveFailed ${LANG_SIMPCHINESE} "无法从 PATH 中移除 $INSTDIR：请在设置的“编辑帐户的环境变量”中将其删除。"
LangString NeedsWindows10 ${LANG_ENGLISH} "co2tool needs Windows 10 or later."
LangString NeedsWindows10 ${LANG_SIMPCHINESE} "co2tool 需要 Windows 10 或更高版本。"
LangString ShortcutDescription ${LANG_ENGLISH} "CO2 Sensor Module Tool"
LangString ShortcutDescription ${LANG_SIMPCHINESE} "红外二氧化碳传感器模块调试工具"
LangString WelcomeText ${LANG_ENGLISH} "This installs co2tool ${VERSION} for you alone, without administrator rights: the window with which a CO2 sensor module is commissioned, co2ctl for the command line and co2sim, the simulated module.$\r$\n$\r$\nYour settings (comm.set and the COMn-address.txt files) are kept beside the program and survive an update.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeText ${LANG_SIMPCHINESE} "本程序将为当前用户安装 co2tool ${VERSION}，无需管理员权限：用于调试二氧化碳传感器模块的窗口程序、命令行工具 co2ctl 和模拟模块 co2sim。$\r$\n$\r$\n您的设置（comm.set 和 COMn-address.txt 文件）保存在程序旁边，更新时保留。$\r$\n$\r$\n单击“下一步”继续。"
LangString UnProgramName ${LANG_ENGLISH} "co2tool"
LangString UnProgramName ${LANG_SIMPCHINESE} "co2tool"
LangString UnProgramDescription ${LANG_ENGLISH} "The programs, the Start-menu entry and the uninstall entry."
LangString UnProgramDescription ${LANG_SIMPCHINESE} "程序、开始菜单项和卸载项。"
LangString RemoveSettingsName ${LANG_ENGLISH} "Your settings"
LangString RemoveSettingsName ${LANG_SIMPCHINESE} "您的设置"
LangString RemoveSettingsDescription ${LANG_ENGLISH} "Also removes your saved port and rate (comm.set) and the COMn-address.txt files. Left unticked, they stay in $INSTDIR for the next install."
LangString RemoveSettingsDescription ${LANG_SIMPCHINESE} "同时删除保存的端口和波特率 (comm.set) 以及 COMn-address.txt 文件。不勾选时，它们保留在 $INSTDIR 中，供下次安装使用。"

Section "!co2tool" SecProgram
    SectionIn RO
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninst.exe"
    CreateShortCut "$SMPROGRAMS\co2tool.lnk" "$INSTDIR\co2tool.exe" "" "$INSTDIR\co2tool.exe" 0 \
        SW_SHOWNORMAL "" "$(ShortcutDescription)"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "co2tool"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\co2tool.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off unless chosen: it changes the environment of every program the user starts, and puts a
; folder holding Qt's and GCC's DLLs on the path along which Windows looks for a DLL that a
; program does not carry itself. The window, the tool's main use, does not need it.
Section /o "$(PathName)" SecPath
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "/oname=path_entry.exe" "${HELPER}"
    ClearErrors
    ExecWait '"$PLUGINSDIR\path_entry.exe" add "$INSTDIR"' $0
    ${If} ${Errors}
    ${OrIf} $0 > 1
        MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathAddFailed)" /SD IDOK
    ${ElseIf} $0 == 0
        ; Added by this install: the uninstaller takes it off. Found there already (1), it is
        ; the user's, and stays.
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "co2ctlOnPath" 1
    ${EndIf}
    SetOutPath "$INSTDIR"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(ProgramDescription)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "$(PathDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    SetShellVarContext current
    ; Qt 6 runs on Windows 10 and later.
    ${IfNot} ${AtLeastWin10}
        MessageBox MB_ICONSTOP|MB_OK "$(NeedsWindows10)" /SD IDOK
        Abort
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/PATH" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecPath} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

Section "!un.$(UnProgramName)" UnSecProgram
    SectionIn RO
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "co2ctlOnPath"
    ${If} $0 == 1
        InitPluginsDir
        SetOutPath "$PLUGINSDIR"
        File "/oname=path_entry.exe" "${HELPER}"
        ClearErrors
        ExecWait '"$PLUGINSDIR\path_entry.exe" remove "$INSTDIR"' $1
        ${If} ${Errors}
        ${OrIf} $1 > 1
            MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathRemoveFailed)" /SD IDOK
        ${EndIf}
    ${EndIf}
    ; Out of the folder, which cannot be removed while it is the current one.
    SetOutPath "$TEMP"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninst.exe"
    ; comm.set as the installer put it there ("0,9600": no port chosen) is the installer's;
    ; one the user saved is the user's, and stays.
    Call un.DeleteUnsavedCommSet
    ; Only when empty: what the user put there (the settings, a recording) stays.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\co2tool.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless chosen (or /REMOVESETTINGS): a user who uninstalls to install again, or to
; move to the portable zip, keeps the port and the network lines set up.
Section /o "un.$(RemoveSettingsName)" UnSecSettings
    Delete "$INSTDIR\comm.set"
    Delete "$INSTDIR\COM*-address.txt"
    RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "$(UnProgramDescription)"
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "$(RemoveSettingsDescription)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; Deletes comm.set when it holds what the installer wrote, "0,9600" and CR LF, and nothing more.
Function un.DeleteUnsavedCommSet
    ClearErrors
    FileOpen $0 "$INSTDIR\comm.set" r
    ${If} ${Errors}
        Return
    ${EndIf}
    FileRead $0 $1
    ClearErrors
    FileRead $0 $2
    ${If} ${Errors}
        StrCpy $2 ""
    ${EndIf}
    FileClose $0
    ${If} $1 == "0,9600$\r$\n"
    ${AndIf} $2 == ""
        Delete "$INSTDIR\comm.set"
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESETTINGS" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${UnSecSettings} ${SF_SELECTED}
    ${EndIf}
FunctionEnd
