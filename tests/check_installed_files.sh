#!/usr/bin/env bash
# What an installed co2tool brings besides its executables, checked as Debian's own tools
# check it: the manual pages (man, groff and lexgrog), the AppStream metadata
# (appstreamcli), the menu entry (desktop-file-validate), co2ctl's bash completion (found by
# bash-completion's own loader, and completing), the copyright file and the changelog, the
# user's guide and the documentation pages beside it, every link of theirs holding there.
#
#   check_installed_files.sh ROOT SOURCE_DIR VERSION
#
# ROOT holds the files as installed (ROOT/usr/bin, ROOT/usr/share/...): an unpacked package,
# or a build installed with DESTDIR. VERSION is the build's (co2_version.h). Prints what it
# checks; exits non-zero at the first fault.
set -euo pipefail
root=$1
top=$2
version=$3
share=$root/usr/share

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "-- $*"; }

step "manual pages"
for program in co2tool co2ctl co2sim; do
    page=$share/man/man1/$program.1.gz
    [[ -f $page ]] || fail "no manual page usr/share/man/man1/$program.1.gz"
    gzip -t "$page" || fail "$page is not gzip"
    # What man shows in a terminal of 80 columns, and lintian at 120: no warning from groff.
    for width in 80 120; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
            2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$program(1) at $width columns: $warnings"
    done
    # The NAME line that apropos and whatis show.
    whatis=$(lexgrog "$page") || fail "lexgrog cannot read the NAME of $program(1)"
    [[ $whatis == *"\"$program - "* ]] || fail "$program(1)'s NAME: $whatis"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
        grep -qx "$section" <<<"$text" || fail "$program(1) has no $section"
    done
    # No line wider than the terminal (a Chinese character takes two columns): examples are
    # broken where they can be typed whole.
    widest=$(LC_ALL=C.UTF-8 wc -L <<<"$text")
    ((widest <= 80)) || fail "$program(1) has lines $widest columns wide"
    [[ $text != *help2man* ]] || fail "$program(1) still speaks of help2man"
done
# The monitor's configuration, a page of section 5 beside co2ctl(1), which names it.
page=$share/man/man5/co2tool-monitor.ini.5.gz
[[ -f $page ]] || fail "no manual page usr/share/man/man5/co2tool-monitor.ini.5.gz"
for width in 80 120; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
        2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "co2tool-monitor.ini(5) at $width columns: $warnings"
done
whatis=$(lexgrog "$page") || fail "lexgrog cannot read the NAME of co2tool-monitor.ini(5)"
[[ $whatis == *'"co2tool-monitor.ini - '* ]] || fail "co2tool-monitor.ini(5)'s NAME: $whatis"
ini=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
zcat "$page" | grep -qF "\"co2tool ${version%%+*}\"" \
    || fail "co2tool-monitor.ini(5) does not carry the project's version ${version%%+*}"
# Every key the monitor reads: each readSection() entry of its reader.
mapfile -t keys < <(grep -oP '\{\{?QStringLiteral\("\K[a-z_]+(?="\),?$|"\), \[)' \
    "$top/cli/monitor/monitor_config.cpp")
((${#keys[@]} >= 10)) || fail "the monitor's keys were not found in cli/monitor/monitor_config.cpp"
for key in "${keys[@]}"; do
    grep -qE "^ +$key = " <<<"$ini" || fail "co2tool-monitor.ini(5) does not give the key $key"
done
ctl=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/co2ctl.1.gz")
for said in '--format <table|csv|json>' 'COMMANDS' 'FILES' '~/.config/co2tool/comm.set' \
    'co2ctl scan --ports COM5 --stations 1-15' 'co2tool-monitor.ini(5)'; do
    grep -qF -- "$said" <<<"$ctl" || fail "co2ctl(1) does not say \"$said\""
done
tool=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/co2tool.1.gz")
for said in 'co2tool takes no options' '~/.config/co2tool/comm.set' '~/.config/co2tool/COMn' \
    '~/.config/co2tool/COMn-address.txt' \
    '/dev/ttyUSB0-/dev/ttyUSB7' '“保存设置”'; do
    grep -qF -- "$said" <<<"$tool" || fail "co2tool(1) does not say \"$said\""
done
sim=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/co2sim.1.gz")
grep -qF -- '--hangup-after <N>' <<<"$sim" || fail "co2sim(1) lacks co2sim's options"

step "AppStream metadata"
metainfo=("$share"/metainfo/*.metainfo.xml)
((${#metainfo[@]} == 1)) && [[ -f ${metainfo[0]} ]] \
    || fail "not one usr/share/metainfo/*.metainfo.xml"
metainfo=${metainfo[0]}
id=$(basename "$metainfo" .metainfo.xml)
# Nothing at any level, pedantic notes included.
validation=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) \
    || fail "appstreamcli validate: $validation"
if grep -E '^[EWIP]: ' <<<"$validation"; then
    fail "appstreamcli validate has notes on $metainfo"
fi
grep -qF "<id>$id</id>" "$metainfo" || fail "$metainfo is not named after its ID"
grep -qF '<launchable type="desktop-id">co2tool.desktop</launchable>' "$metainfo" \
    || fail "the metadata does not launch co2tool.desktop"
for program in co2tool co2ctl co2sim; do
    grep -qF "<binary>$program</binary>" "$metainfo" \
        || fail "the metadata does not provide $program"
done
for tag in name summary; do
    grep -q "<$tag xml:lang=\"zh_CN\">" "$metainfo" || fail "the metadata has no Chinese $tag"
done
grep -qF "<release version=\"$version\" " "$metainfo" \
    || fail "the metadata's release is not the build's version $version"

step "menu entry"
desktop=$share/applications/co2tool.desktop
[[ -f $desktop ]] || fail "no menu entry usr/share/applications/co2tool.desktop"
# No error, no warning, and no hint either (two main categories list the tool twice).
validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $validation"
[[ -z $validation ]] || fail "desktop-file-validate: $validation"

step "bash completion"
completion=$share/bash-completion/completions/co2ctl
[[ -f $completion ]] || fail "no usr/share/bash-completion/completions/co2ctl"
cmp -s "$completion" "$top/packaging/co2ctl.bash-completion" || fail "$completion is stale"
# bash-completion's loader looks in bash-completion/completions of each data folder
# (XDG_DATA_DIRS, by default /usr/local/share:/usr/share): with ROOT/usr/share as the data
# folder, it must find this one.
loaded=$(BASH_COMPLETION_USER_DIR=$root/none XDG_DATA_DIRS=$share bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion co2ctl && complete -p co2ctl' 2>&1) \
    || fail "bash-completion did not load co2ctl's completion: $loaded"
[[ $loaded == 'complete -F _co2ctl co2ctl' ]] || fail "bash-completion loaded: $loaded"
said=$("$top/tests/tst_completion.sh" "$completion") || fail "the installed completion: $said"

step "copyright and changelog"
doc=$share/doc/co2tool
copyright=$doc/copyright
[[ -f $copyright ]] || fail "no usr/share/doc/co2tool/copyright"
format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
head -n 1 "$copyright" | grep -qxF "Format: $format" \
    || fail "the copyright file is not in the machine-readable format"
# The licence in LICENSE, as the format writes a text: each line indented, blank lines ".".
licence=$(sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE" | sed 's/^$/./; s/^/ /')
[[ -n $licence && $(<"$copyright") == *"$licence"* ]] \
    || fail "the copyright file does not hold LICENSE's terms"
grep -q '^License: Expat$' "$copyright" && grep -q 'LGPL-3' "$copyright" \
    || fail "the copyright file does not say the programs' licence and that of the Qt they link"
! grep -qE 'Qt Charts|^License: .*GPL' "$copyright" \
    || fail "the copyright file still gives a GPL licence that no linked library imposes"
[[ ! -e $doc/LICENSE ]] || fail "LICENSE is installed beside the copyright file that holds it"
changelog=$doc/changelog.gz
[[ -f $changelog ]] || fail "no usr/share/doc/co2tool/changelog.gz"
top_entry=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version) \
    || fail "the changelog does not parse"
[[ $top_entry == "$version" ]] \
    || fail "the changelog's top entry is $top_entry, the build is $version"
# An entry for each version of CHANGELOG.md, in its order; the top one's is the build's,
# which starts with the project's version.
mapfile -t released < <(sed -n 's/^## \([0-9][^ ]*\) ([0-9-]*)$/\1/p' "$top/CHANGELOG.md")
((${#released[@]} > 0)) || fail "CHANGELOG.md has no entry"
[[ $version == "${released[0]}" || $version == "${released[0]}+"* ]] \
    || fail "the build's version $version is not CHANGELOG.md's latest, ${released[0]}"
mapfile -t entries < <(zcat "$changelog" | dpkg-parsechangelog -l - --all --format rfc822 \
    | sed -n 's/^Version: //p')
expected=("$version" "${released[@]:1}")
[[ ${entries[*]} == "${expected[*]}" ]] \
    || fail "the changelog's entries are ${entries[*]}, CHANGELOG.md's ${expected[*]}"
# What co2ctl --version says is the version the package and its changelog carry.
said=$("$root/usr/bin/co2ctl" --version) || fail "co2ctl --version failed"
[[ $said == "co2ctl $version" ]] || fail "co2ctl --version says \"$said\", the build is $version"
step "the user's guide and the pages beside it"
cmp -s "$top/docs/user-guide.md" "$doc/README.md" || fail "usr/share/doc/co2tool/README.md is not docs/user-guide.md"
[[ $(readlink "$doc/user-guide.md") == README.md ]] \
    || fail "usr/share/doc/co2tool/user-guide.md, which the pages link to, is not a link to README.md"
for page in "$top"/docs/*.md; do
    [[ $page == */user-guide.md ]] && continue
    cmp -s "$page" "$doc/${page##*/}" || fail "usr/share/doc/co2tool/${page##*/} is not docs/${page##*/}"
done
# Every link of the installed pages holds where they are installed, and none leaves the folder.
said=$(python3 "$top/tests/doc_links.py" --inside "$doc" "$doc"/*.md) || fail "links of the installed pages: $said"
echo "PASS: the installed files in $root"
