#!/usr/bin/env bash
# The README's "A first session", run as a newcomer types it right after ./run: its five
# commands are taken from the README as they are written, and run in a scratch folder that
# holds a build/ with this build's three programs (a portable build keeps comm.set and the
# COMn links beside its executables, so the scratch build/ is a settings folder of its own).
# What each prints is checked against what the README says it does. The window is started
# offscreen and must open COM4 at the rate the scan saved.
#
# Every program the session calls must be one that ./run builds: a fresh clone has nothing
# else.
#
#   tst_first_session.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
top=$1
build=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The session's commands: the section's first block of code, lines that start with build/,
# without their comments (the blocks after it show what they print).
mapfile -t commands < <(awk '
    /^## / { inside = ($0 == "## A first session") }
    inside && /^    build\// { sub(/^    /, ""); sub(/[[:space:]]+#.*$/, ""); print; seen = 1; next }
    inside && seen { exit }' "$top/README.md")
((${#commands[@]} == 5)) || fail "README.md's first session has ${#commands[@]} commands, not the five it names: ${commands[*]}"

# ./run builds what the session calls.
built=$(sed -n 's/^scripts\/setup //p' "$top/run")
[[ -n $built ]] || fail "./run calls scripts/setup with no targets"
for command in "${commands[@]}"; do
    program=${command%% *}
    program=${program#build/}
    [[ " $built " == *" $program "* ]] || fail "the first session calls build/$program, which ./run does not build (it builds: $built)"
done

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/build"
for program in co2sim co2ctl co2tool; do
    cp "$build/$program" "$scratch/build/" || fail "no $build/$program"
done
cd "$scratch" || exit 1
# What ./run leaves behind on a fresh clone: the comm.set it wrote (COM4, 19200 baud), and no
# link (co2sim removes its own when ./run stops it).
printf '4,19200\r\n' >build/comm.set

# 1. The simulated modules, in the background as the README's & puts them.
sim=${commands[0]}
[[ $sim == *' &' ]] || fail "the first command does not run in the background: $sim"
bash -c "exec ${sim% &}" >sim.out 2>sim.err &
pids+=($!)
for _ in $(seq 100); do
    [[ -s sim.out ]] && break
    sleep 0.05
done
[[ -L build/COM4 ]] || fail "after \"$sim\" there is no link build/COM4: $(cat sim.out sim.err)"

# Runs one command of the session; its output in out (CSV's CR LF made LF), its errors in err.
run() {
    echo "\$ $1"
    bash -c "$1" >raw 2>err
    status=$?
    tr -d '\r' <raw >out
    cat out err
    ((status == 0)) || fail "\"$1\" ended with status $status"
}

# 2. The scan finds the three modules on COM4 and saves the port and its rate.
run "${commands[1]}"
for station in 1 2 3; do
    grep -qE "^COM4( |,).*\b$station\b" out || fail "the scan did not list station $station on COM4"
done
[[ -f build/comm.set ]] || fail "scan --save wrote no build/comm.set"
saved=$(tr -d '\r\n' <build/comm.set)
[[ $saved =~ ^4,([0-9]+)$ ]] || fail "build/comm.set holds \"$saved\", not COM4 and a rate"
rate=${BASH_REMATCH[1]}

# 3. Three rounds of the three stations, as a table, with values and no error, on the saved
# port (the command names none).
run "${commands[2]}"
read -r -a header < <(head -n 1 out)
[[ ${header[*]} == "time port station co2 (ppm) temperature (°C) humidity (%Rh) illuminance (Lux) error" ]] \
    || fail "the table's header is \"${header[*]}\""
rows=$(tail -n +2 out | grep -c .)
((rows == 9)) || fail "$rows rows, not 3 rounds of 3 stations"
while read -r _ port station co2 temperature humidity lux error; do
    [[ $port == COM4 && $station =~ ^[123]$ && $co2 =~ ^[0-9]+$ && $temperature =~ ^[0-9.]+$ \
        && $humidity =~ ^[0-9.]+$ && $lux =~ ^[0-9]+$ && -z $error ]] \
        || fail "a row without values: $port $station $co2 $temperature $humidity $lux $error"
done < <(tail -n +2 out)

# 4. The alarm of each, written and read back.
run "${commands[3]}"
for station in 1 2 3; do
    grep -qE "^[^,]+,COM4,$station,alarm,800,800,700,,written$" out \
        || fail "station $station's alarm was not written from 700 to 800"
done
run "build/co2ctl -s 1-3 param get alarm"
(($(grep -cE '^[^,]+,COM4,[123],alarm,800,800$' out) == 3)) \
    || fail "the alarms read back are not 800"

# 5. The window starts on COM4 at the saved rate, as it reads comm.set.
window=${commands[4]}
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="co2.link.debug=true" bash -c "exec $window" \
    >window.out 2>&1 &
pids+=($!)
opened=
for _ in $(seq 100); do
    grep -qE "COM 4 .*open at $rate" window.out && { opened=1; break; }
    sleep 0.05
done
[[ -n $opened ]] || fail "\"$window\" did not open COM4 at $rate: $(cat window.out)"
echo "\$ $window"
grep -E "COM 4 .*open at" window.out
echo "PASS"
