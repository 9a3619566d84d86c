#!/usr/bin/env bash
# The two Windows downloads as a user gets them: made by scripts/windows-package from the
# cross-built programs, the zip's files checked, and the installer run under Wine in a fresh
# prefix of its own: a silent install with co2ctl on PATH, what it leaves (files, Start-menu
# entry, uninstall entry, co2ctl.exe that runs, a PATH of more than 1,024 characters that
# gains the folder once and keeps all it had), then the uninstaller as Windows would run it,
# which must leave nothing it installed and that PATH as it was; a second install without
# the option, over which a reinstall keeps the user's comm.set and after which the user's
# settings (comm.set, a COMn-address.txt) and a file of the user's outlive the uninstaller,
# unless it is told to remove the settings; and the PATH helper on the forms a Path can take.
#
#   tst_windows_package.sh SOURCE_DIR EXE_DIR QT_PREFIX VERSION
#
# EXE_DIR holds co2tool.exe, co2ctl.exe and co2sim.exe (scripts/windows-build), QT_PREFIX is the
# Windows Qt they were built with (scripts/windows-qt). VERSION is the project's (project() in
# CMakeLists.txt): the downloads' version is the build's, which begins with it. The downloads
# are made into a scratch folder: the build's own are left alone. Needs no display.
set -euo pipefail
top=$1
exe_dir=$2
qt=$3
project_version=$4

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "-- $*"; }
cross=x86_64-w64-mingw32

# --- the downloads ------------------------------------------------------------------------

step "scripts/windows-package $exe_dir"
start=$SECONDS
made=$("$top/scripts/windows-package" "$exe_dir" "$qt" "$scratch/out") \
    || { echo "$made"; fail "scripts/windows-package failed"; }
echo "$made" | grep '^windows-package: '
echo "($((SECONDS - start)) s)"
zip=$(tail -n 2 <<<"$made" | head -n 1)
setup=$(tail -n 1 <<<"$made")
[[ -f $zip && -f $setup ]] || fail "no zip or installer: $made"
[[ $(basename "$zip") =~ ^co2tool-(.+)-win64\.zip$ ]] || fail "zip named $(basename "$zip")"
version=${BASH_REMATCH[1]}
[[ $(basename "$setup") == "co2tool-$version-win64-setup.exe" ]] || fail "installer named $(basename "$setup")"
[[ $version == "$project_version" || $version == "$project_version+"* ]] \
    || fail "version $version is not the project's $project_version"
echo "zip $(du -k --apparent-size "$zip" | cut -f1) KiB, installer $(du -k --apparent-size "$setup" | cut -f1) KiB"

# --- the zip ------------------------------------------------------------------------------

step "the zip's files"
folder=co2tool
expected=$(printf "$folder/%s\n" co2tool.exe co2ctl.exe co2sim.exe comm.set \
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    README.txt LICENSE.txt THIRD-PARTY.txt licenses/LGPL-3.txt licenses/GPL-3.txt \
    licenses/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt licenses/mingw-w64.txt \
    licenses/Qt-third-party.txt | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[[ $listed == "$expected" ]] || fail "the zip holds other files than expected: $(diff <(echo "$expected") <(echo "$listed") || true)"
unzip -q "$zip" -d "$scratch/unzipped"
portable=$scratch/unzipped/$folder

[[ $(od -An -c "$portable/comm.set" | tr -s ' ') == " 0 , 9 6 0 0 \r \n" ]] \
    || fail "comm.set holds $(od -An -c "$portable/comm.set")"
cmp -s "$top/LICENSE" "$portable/LICENSE.txt" || fail "LICENSE.txt is not the project's LICENSE"
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$portable/licenses/LGPL-3.txt" \
    && grep -q 'Version 3, 29 June 2007' "$portable/licenses/LGPL-3.txt" || fail "no LGPL-3 text"
grep -q '^GCC RUNTIME LIBRARY EXCEPTION$' "$portable/licenses/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt" \
    || fail "no GCC Runtime Library Exception"
for notice in 'Data Compression Library (zlib)' 'PCRE2' 'Freetype 2' 'HarfBuzz' 'libpng'; do
    grep -qF "$notice" "$portable/licenses/Qt-third-party.txt" || fail "Qt-third-party.txt lacks $notice"
done
for named in Qt6Core.dll libstdc++-6.dll libwinpthread-1.dll comm.set; do
    grep -qF "$named" "$portable/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt does not name $named"
done

pe_files=$(cd "$portable" && find . -name '*.exe' -o -name '*.dll' | sed 's|^\./||' | LC_ALL=C sort)
for file in $pe_files; do
    $cross-objdump -f "$portable/$file" | grep -q 'file format pei-x86-64' \
        || fail "$file is not a 64-bit Windows file"
    # Stripped (--strip-unneeded keeps only the symbols that relocations use).
    ! $cross-objdump -h "$portable/$file" | grep -q ' \.debug_' || fail "$file keeps debugging sections"
done

# --- a Windows of its own -----------------------------------------------------------------

step "a fresh Wine prefix"
start=$SECONDS
wineboot -i >"$scratch/wineboot.out" 2>&1 || { cat "$scratch/wineboot.out"; fail "wineboot -i failed"; }
# Qt 6 and the installer want Windows 10 (the installer stops at once on anything older); a
# new prefix says 7. winecfg does not always say when the setting did not take: it is read back.
windows_version() { wine winecfg -v 2>/dev/null | tr -d '\r'; }
for _ in 1 2 3; do
    wine winecfg -v win10 >/dev/null 2>&1
    wineserver -w
    [[ $(windows_version) == win10 ]] && break
done
[[ $(windows_version) == win10 ]] || fail "the Wine prefix will not say Windows 10: $(windows_version)"
echo "($((SECONDS - start)) s)"

step "every DLL a file of the zip imports is in the zip or one of Windows' own"
system32=$WINEPREFIX/drive_c/windows/system32
shipped=$(cd "$portable" && ls -- *.dll | tr '[:upper:]' '[:lower:]')
for file in $pe_files; do
    for dll in $($cross-objdump -p "$portable/$file" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p'); do
        lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
        grep -qxF "$lower" <<<"$shipped" && continue
        # Windows resolves the API sets' names itself; there are no such files.
        [[ $lower == api-ms-win-* || $lower == ext-ms-win-* ]] && continue
        # Wine brings the Visual C++ run-time too, which Windows does not.
        [[ $lower =~ ^(msvcp|vcruntime|concrt|vccorlib) ]] && fail "$file imports $dll, which Windows does not have"
        [[ -f $system32/$lower ]] || fail "$file imports $dll: neither in the zip nor in Windows' system32"
    done
done

win_path() { wine cmd /c "echo $1" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\co2tool'
# A value of a key as "TYPE DATA", or nothing when it is missing.
reg_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | sed -n "s/^    $2    \(REG_[A-Z_]*\)    \(.*\)\$/\1 \2/p; s/^    $2    \(REG_[A-Z_]*\)\$/\1 /p"
}
user_path() { reg_value 'HKCU\Environment' Path; }
# Whether the user's Path is EXPECTED. Under load a `wine reg query` now and then prints
# nothing; the value is read again before it counts as wrong.
user_path_is() {
    local try
    for try in 1 2 3; do
        [[ $(user_path) == "$1" ]] && return 0
        wineserver -w
    done
    return 1
}
set_user_path() {
    wine reg add 'HKCU\Environment' /v Path /t "$1" /d "$2" /f >/dev/null 2>&1 || fail "reg add Path failed"
    [[ $(user_path) == "$1 $2" ]] || fail "Path not set: $(user_path)"
}

instdir_win=$(win_path '%LOCALAPPDATA%')\\Programs\\co2tool
instdir=$(unix_path "$instdir_win")
shortcut=$(unix_path "$(win_path '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\co2tool.lnk")
[[ $instdir == "$WINEPREFIX"/* && $shortcut == "$WINEPREFIX"/* ]] || fail "no user folders in the prefix: $instdir $shortcut"

# A user Path of more than 1,024 characters, as Windows keeps it (REG_EXPAND_SZ, a variable
# left unexpanded), with folders that have spaces in their names.
long_path=""
for i in $(seq 1 40); do long_path+="C:\\Program Files\\Vendor $i\\Tools and Scripts;"; done
long_path+='%USERPROFILE%\bin;C:\last'
((${#long_path} > 1024)) || fail "the long Path is only ${#long_path} characters"
set_user_path REG_EXPAND_SZ "$long_path"

run_uninstaller() {
    # As Windows runs it: its registered command, which copies the uninstaller aside and
    # returns; wineserver -w waits for that copy to end. Further options follow /S.
    local quiet
    quiet=$(reg_value "$uninstall_key" QuietUninstallString)
    [[ $quiet =~ ^REG_SZ\ \"(.+)\"\ /S$ ]] || fail "QuietUninstallString: $quiet"
    wine "${BASH_REMATCH[1]}" /S "$@" || fail "the uninstaller failed ($?)"
    wineserver -w
}
in_folder() { (cd "$instdir" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }

# --- installed with co2ctl on PATH --------------------------------------------------------

step "setup /S /PATH"
wine "$setup" /S /PATH || fail "the installer failed ($?; Wine says Windows $(windows_version))"
wineserver -w

[[ -f $instdir/uninst.exe ]] || fail "no uninst.exe in $instdir"
installed=$(cd "$instdir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$(LC_ALL=C sort <<<"$(sed "s|^$folder/||" <<<"$expected")"$'\nuninst.exe')" ]] \
    || fail "installed other files than the zip's: $installed"
for file in $(sed "s|^$folder/||" <<<"$expected"); do
    cmp -s "$portable/$file" "$instdir/$file" || fail "the installed $file is not the zip's"
done

[[ -f $shortcut ]] || fail "no Start-menu entry $shortcut"
# The link's target, as its LinkInfo holds it (the local base path, in the ANSI code page).
strings -a "$shortcut" | grep -qxF "$instdir_win\\co2tool.exe" \
    || fail "the Start-menu entry does not start $instdir_win\\co2tool.exe: $(strings -a "$shortcut")"

for entry in "DisplayName|REG_SZ co2tool" "DisplayVersion|REG_SZ $version" \
    "InstallLocation|REG_SZ $instdir_win" "UninstallString|REG_SZ \"$instdir_win\\uninst.exe\"" \
    "QuietUninstallString|REG_SZ \"$instdir_win\\uninst.exe\" /S" \
    "DisplayIcon|REG_SZ $instdir_win\\co2tool.exe,0" "NoModify|REG_DWORD 0x1" "NoRepair|REG_DWORD 0x1"; do
    [[ $(reg_value "$uninstall_key" "${entry%%|*}") == "${entry#*|}" ]] \
        || fail "${entry%%|*} is \"$(reg_value "$uninstall_key" "${entry%%|*}")\", not \"${entry#*|}\""
done
[[ $(reg_value "$uninstall_key" Publisher) =~ ^REG_SZ\ .+ ]] || fail "no Publisher"
# EstimatedSize is in KiB: the installed files' size, give or take the uninstaller.
size=$(reg_value "$uninstall_key" EstimatedSize)
[[ $size =~ ^REG_DWORD\ 0x([0-9a-f]+)$ ]] || fail "EstimatedSize: $size"
estimated=$((16#${BASH_REMATCH[1]}))
actual=$(du -sk --apparent-size "$instdir" | cut -f1)
((estimated * 10 >= actual * 9 && estimated * 10 <= actual * 11)) \
    || fail "EstimatedSize $estimated KiB, installed $actual KiB"

said=$(wine "$instdir_win\\co2ctl.exe" --version 2>&1 | tr -d '\r') || fail "co2ctl.exe --version: $said"
[[ $said == "co2ctl $version" ]] || fail "the installed co2ctl.exe --version says: $said"

[[ $(user_path) == "REG_EXPAND_SZ $long_path;$instdir_win" ]] \
    || fail "the user's Path after the install is: $(user_path)"

step "uninst.exe /S"
run_uninstaller
[[ ! -e $instdir ]] || fail "the uninstaller left $(cd "$instdir" && find .)"
[[ ! -e $shortcut ]] || fail "the uninstaller left the Start-menu entry"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left $uninstall_key"
[[ $(user_path) == "REG_EXPAND_SZ $long_path" ]] || fail "the user's Path after uninstalling is: $(user_path)"

# --- installed without it, twice, with the user's own files -------------------------------

step "setup /S: PATH untouched; again over it: the saved comm.set kept; uninstalled: the user's settings and file stay"
wine "$setup" /S || fail "the installer failed ($?)"
wineserver -w
[[ -f $instdir/co2ctl.exe ]] || fail "no co2ctl.exe installed"
[[ $(user_path) == "REG_EXPAND_SZ $long_path" ]] || fail "an install without /PATH changed Path: $(user_path)"
printf '4,19200\r\n' >"$instdir/comm.set"
printf 'COM20\r\n' >"$instdir/COM10-address.txt"
echo 'the user kept this' >"$instdir/notes.txt"
wine "$setup" /S || fail "the second installer failed ($?)"
wineserver -w
[[ $(od -An -c "$instdir/comm.set" | tr -s ' ') == " 4 , 1 9 2 0 0 \r \n" ]] \
    || fail "installing again replaced the saved comm.set: $(od -An -c "$instdir/comm.set")"
run_uninstaller
[[ $(in_folder) == "./COM10-address.txt ./comm.set ./notes.txt " ]] \
    || fail "after uninstalling, the folder holds: $(in_folder)"
[[ $(od -An -c "$instdir/comm.set" | tr -s ' ') == " 4 , 1 9 2 0 0 \r \n" ]] \
    || fail "uninstalling changed the saved comm.set: $(od -An -c "$instdir/comm.set")"
[[ $(user_path) == "REG_EXPAND_SZ $long_path" ]] || fail "uninstalling changed Path: $(user_path)"

step "setup /S over the kept settings; uninst.exe /S /REMOVESETTINGS: the settings go, the user's file stays"
wine "$setup" /S || fail "the installer failed ($?)"
wineserver -w
[[ $(od -An -c "$instdir/comm.set" | tr -s ' ') == " 4 , 1 9 2 0 0 \r \n" ]] \
    || fail "installing over the kept settings replaced comm.set: $(od -An -c "$instdir/comm.set")"
run_uninstaller /REMOVESETTINGS
[[ $(in_folder) == "./notes.txt " ]] || fail "after uninstalling with /REMOVESETTINGS, the folder holds: $(in_folder)"
rm -rf "$instdir"

# --- the PATH helper on the forms a Path takes --------------------------------------------

step "path_entry.exe"
helper=$scratch/out/package-work/path_entry.exe
folder_win='C:\Programs\co2tool'
# before (TYPE VALUE, or "-" for no value) | after add | add's status | after remove | its status
while IFS='|' read -r before after_add add_status after_remove remove_status; do
    if [[ $before == - ]]; then
        wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true
    else
        set_user_path "${before%% *}" "${before#* }"
    fi
    status=0
    wine "$helper" add "$folder_win" || status=$?
    [[ $status == "$add_status" ]] && user_path_is "${after_add/#-/}" \
        || fail "from \"$before\", add gave $status and \"$(user_path)\""
    status=0
    wine "$helper" remove "$folder_win" || status=$?
    [[ $status == "$remove_status" ]] && user_path_is "${after_remove/#-/}" \
        || fail "from \"$before\", add then remove gave $status and \"$(user_path)\""
done <<'TABLE'
-|REG_EXPAND_SZ C:\Programs\co2tool|0|-|0
REG_EXPAND_SZ C:\a;C:\b;|REG_EXPAND_SZ C:\a;C:\b;C:\Programs\co2tool;|0|REG_EXPAND_SZ C:\a;C:\b;|0
REG_SZ C:\a|REG_SZ C:\a;C:\Programs\co2tool|0|REG_SZ C:\a|0
REG_EXPAND_SZ C:\a;c:\programs\CO2TOOL\;C:\b|REG_EXPAND_SZ C:\a;c:\programs\CO2TOOL\;C:\b|1|REG_EXPAND_SZ C:\a;c:\programs\CO2TOOL\;C:\b|1
REG_EXPAND_SZ "C:\Programs\co2tool";C:\b|REG_EXPAND_SZ "C:\Programs\co2tool";C:\b|1|REG_EXPAND_SZ "C:\Programs\co2tool";C:\b|1
REG_EXPAND_SZ %SystemDrive%\Programs\co2tool|REG_EXPAND_SZ %SystemDrive%\Programs\co2tool|1|REG_EXPAND_SZ %SystemDrive%\Programs\co2tool|1
REG_EXPAND_SZ C:\Programs\co2tool;C:\b|REG_EXPAND_SZ C:\Programs\co2tool;C:\b|1|REG_EXPAND_SZ C:\b|0
TABLE

echo "PASS: the zip and the installer of co2tool $version"
