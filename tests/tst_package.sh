#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package, checked by lintian, its
# files and fields checked as Debian's own tools check them (check_installed_files.sh), and
# the installed co2tool started on an X server and driven as a person would.
#
#   tst_package.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION [PORTABLE_BUILD_DIR]
#
# By default the package is unpacked into a scratch root (dpkg-deb -x) and nothing on this
# machine is installed or changed. In CI (CI set, as CI services and .ci/run set it) and as
# root, it is installed for real with apt-get, run from /usr/bin, and removed at the end;
# unless co2tool is installed on the machine already, which is then left alone.
#
# PACKAGE_BUILD_DIR is kept between runs, so that only the first run builds everything.
# PORTABLE_BUILD_DIR, when given, is a build that keeps comm.set beside its executable:
# cpack must refuse it. Runs under xvfb-run (DISPLAY set); every wait has a time limit.
set -euo pipefail
top=$1
package_build=$2
version=$3
portable_build=${4:-}

scratch=$(mktemp -d)
pids=()
package_installed=false
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if $package_installed; then
        echo "-- removing the package"
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -o DPkg::Lock::Timeout=300 co2tool \
            >/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "-- $*"; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# --- the package -------------------------------------------------------------------------

if [[ -n $portable_build ]]; then
    step "cpack refuses a portable build"
    if (cd "$portable_build" && cpack -G DEB -B "$scratch/refused" >"$scratch/refused.out" 2>&1); then
        fail "cpack made a package of the portable build in $portable_build"
    fi
    grep -q "CO2_INSTALLED_LAYOUT" "$scratch/refused.out" || {
        cat "$scratch/refused.out"
        fail "cpack failed on the portable build without saying why"
    }
fi

step "building the package in $package_build"
start=$SECONDS
deb=$(CMAKE_BUILD_PARALLEL_LEVEL=2 "$top/scripts/package" "$package_build" | tail -n 1)
echo "$deb ($((SECONDS - start)) s)"
[[ -f $deb ]] || fail "scripts/package made no package"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == co2tool ]] || fail "Package: $(field Package)"
# The build's own version, the one its window shows: the project's, and from a git clone
# what tells the build apart, so that a later build's package replaces an earlier one's.
built=$(sed -n 's/^#define CO2_VERSION "\(.*\)"$/\1/p' "$package_build/generated/co2_version.h")
[[ $(field Version) == "$built" ]] || fail "Version: $(field Version), the build's is $built"
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
    [[ $built == "$version+git"* ]] || fail "Version $built does not tell the build apart"
else
    [[ $built == "$version" ]] || fail "Version $built, expected $version"
fi
[[ -n $(field Section) && -n $(field Description) ]] || fail "Section or Description missing"
# A name and an address, as Debian's tools read a contact.
[[ $(field Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] \
    || fail "Maintainer: $(field Maintainer)"

step "lintian"
# Errors and warnings fail, as the issue asks; informational and pedantic notes too, so that
# the package stays clean: one that is right to keep goes into an override with its reason.
lintian --display-info --pedantic "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" || true
if grep -E '^[EWIPX]: ' "$scratch/lintian.out"; then
    fail "lintian has the notes above on $deb"
fi
grep -Ev '^running with root privileges is not recommended!$' "$scratch/lintian.err" | grep . \
    && fail "lintian could not check $deb"

depends=$(field Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
    qt6-qpa-plugins fonts-arphic-uming fonts-noto-cjk fonts-liberation2; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
# The trend draws its own plots: Qt Charts (GPL-3 alone) is no dependency; the serial ports
# are worked by the programs' own line layer, not Qt Serial Port.
! grep -qE "(^|, )libqt6charts6( |,|$)" <<<"$depends" || fail "Depends still names libqt6charts6"
! grep -qE "(^|, )libqt6serialport6( |,|$)" <<<"$depends" || fail "Depends still names libqt6serialport6"
# Each dependency is met by what this Debian machine has installed, versions included: the
# package installs here as it stands.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    read -r name op wanted <<<"$(sed -E 's/^ *([^ (]+) *(\((..?) *([^)]*)\))?.*/\1 \3 \4/' <<<"$entry")"
    installed=$(dpkg-query -W -f='${Status} ${Version}\n' "$name" 2>/dev/null | head -n 1 || true)
    [[ $installed == "install ok installed "* ]] || fail "dependency $name is not installed here"
    if [[ -n ${op:-} ]]; then
        dpkg --compare-versions "${installed##* }" "$op" "$wanted" \
            || fail "dependency $entry: $name ${installed##* } installed"
    fi
done

step "unpacking into a scratch root"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

for program in co2tool co2ctl co2sim; do
    [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program missing or not executable"
    # The installed programs load Debian's Qt, never libraries from a build tree.
    if readelf -d "$root/usr/bin/$program" | grep -E 'R(UN)?PATH'; then
        fail "$program keeps a library search path"
    fi
done

desktop=$root/usr/share/applications/co2tool.desktop
[[ -f $desktop ]] || fail "no menu entry usr/share/applications/co2tool.desktop"
for line in 'Type=Application' 'Exec=co2tool' 'Icon=co2tool' 'Terminal=false' \
    'Categories=Utility;Electronics;'; do
    grep -qxF "$line" "$desktop" || fail "the menu entry lacks $line"
done
grep -q '^Name=.' "$desktop" && grep -q '^Name\[zh_CN\]=.' "$desktop" && grep -q '^Comment=.' "$desktop" \
    || fail "the menu entry lacks its English or Chinese name or its comment"

for size in 16 24 32 48 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/co2tool.png
    [[ -f $icon ]] || fail "no icon at ${size}x${size}"
    [[ $(identify -format '%m %wx%h' "$icon") == "PNG ${size}x${size}" ]] \
        || fail "$icon is $(identify -format '%m %wx%h' "$icon")"
done

# The user's guide is the package's README, not the developers' README of the repository.
cmp -s "$top/docs/user-guide.md" "$root/usr/share/doc/co2tool/README.md" \
    || fail "usr/share/doc/co2tool/README.md is not docs/user-guide.md"

# Manual pages, AppStream metadata, menu entry, completion, copyright and changelog.
"$top/tests/check_installed_files.sh" "$root" "$top" "$built"

# --- installed for real, in CI ------------------------------------------------------------

bin=$root/usr/bin
if [[ $(id -u) -eq 0 && -n ${CI:-} ]]; then
    if dpkg-query -W -f='${Status}\n' co2tool 2>/dev/null | grep -qx 'install ok installed'; then
        echo "-- co2tool is installed on this machine: checked unpacked, not installed over it"
    else
        step "apt-get install $deb"
        package_installed=true
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            -o DPkg::Lock::Timeout=300 "$deb" >"$scratch/apt.out" 2>&1 \
            || { cat "$scratch/apt.out"; fail "apt-get could not install $deb"; }
        bin=/usr/bin
        for program in co2ctl co2sim; do
            said=$("$bin/$program" --version 2>&1) || fail "$program --version: $said"
            [[ $said == "$program $built" ]] || fail "$program --version: $said"
        done
        said=$(man -w co2ctl 2>&1) || fail "man -w co2ctl: $said"
        [[ $said == /usr/share/man/man1/co2ctl.1.gz ]] || fail "man -w co2ctl: $said"
    fi
fi

# --- the installed tool ------------------------------------------------------------------

# A user of their own: nothing of this machine's settings is read or written.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME"
unset QT_QPA_PLATFORM
settings=$XDG_CONFIG_HOME/co2tool

start_tool() {
    "$bin/co2tool" >>"$scratch/co2tool.out" 2>&1 &
    tool=$!
    pids+=("$tool")
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^co2tool ' | head -n 1) \
        || { cat "$scratch/co2tool.out"; fail "the installed tool's window did not come up"; }
}
stop_tool() {
    kill "$tool"
    wait "$tool" 2>/dev/null || true
}
# A click at a point of the window, in the window's own coordinates.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

step "first start: no settings folder; choose COM16, press 保存设置"
start_tool
[[ ! -e $settings ]] || fail "starting created $settings"
# "串口号" is at (48, 16) in the frame "串口设置" at (424, 8), 73 x 20; "保存设置" at (272, 16),
# 73 x 33. COM16 is /dev/ttyACM3, a device that no machine running this is likely to have:
# the tool opens nothing real.
click 480 34
xdotool key ctrl+a
xdotool type COM16
xdotool key Return
click 732 40
wait_for 20 test -f "$settings/comm.set" || fail "no comm.set in $settings after saving"
[[ $(od -An -c "$settings/comm.set" | tr -s ' ') == " 1 6 , 9 6 0 0 \r \n" ]] \
    || fail "comm.set holds $(od -An -c "$settings/comm.set")"
timeout 10 xdotool search --sync --onlyvisible --name '^系统提示$' >/dev/null \
    || fail "no \"串口设置保存成功\" box after saving"
stop_tool
if [[ $bin == "$root/usr/bin" ]]; then
    [[ $(ls "$bin") == $'co2ctl\nco2sim\nco2tool' ]] || fail "the tool wrote beside itself: $(ls "$bin")"
fi
[[ ! -e $bin/comm.set ]] || fail "the tool wrote comm.set beside itself, in $bin"

step "second start: co2sim links COM4 into a settings folder it makes; comm.set; press 单次"
rm -rf "$settings"
"$bin/co2sim" --link "$settings/COM4" --log "$scratch/requests" --fixed 800,2500,5000,300 \
    >"$scratch/co2sim.out" 2>&1 &
pids+=($!)
wait_for 10 test -e "$settings/COM4" || { cat "$scratch/co2sim.out"; fail "co2sim did not start"; }
printf '4,19200\r\n' >"$settings/comm.set"
start_tool
# "单次" is at (288, 24) in the query frame at (8, 408), 112 x 40.
click 352 452
wait_for 20 grep -qx '01 03 00 00 00 04 44 09' "$scratch/requests" \
    || fail "the query did not reach COM4 in the settings folder: $(cat "$scratch/requests")"
stop_tool

step "co2ctl: the same comm.set and COM4 link, without options"
reading=$("$bin/co2ctl" read) || fail "the installed co2ctl read failed: $reading"
[[ $(tail -n 1 <<<"$reading") == *,COM4,1,800,25.00,50.00,300,$'\r' ]] \
    || fail "the installed co2ctl read: $reading"

echo "PASS: the package installs its files, its tool starts and keeps its settings in $settings"
