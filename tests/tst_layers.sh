#!/usr/bin/env bash
# Every dependency points inward: what each folder of src/ (and cli/) may include from the
# others. The protocol and the module description sit at the bottom, the two front ends
# (the window, co2ctl) on top; nothing below a front end knows it.
#
#   tst_layers.sh SOURCE_DIR
set -euo pipefail
top=$1
src=$top/src

# folder: the folders of src/ its files may include from, besides its own
declare -A allowed=(
    [modbus]=""
    [module]=""
    [measure]="modbus module"
    [device]="modbus module"
    [record]="modbus module"
    [line]=""
    [ports]="line"
    [bus]="modbus module line"
    [comlink]="modbus ports line bus"
    [app]="modbus module measure device record ports line comlink"
    [cli]="modbus module measure device record ports line bus"
)

failures=0
check() { # folder dir
    local folder=$1 dir=$2
    [[ -d $dir ]] || return 0
    while IFS=: read -r file _ include; do
        target=${include#*\"}
        target=${target%%/*}
        [[ $include == *'"'*/*'"'* ]] || continue # a header of the folder itself
        [[ $target == "$folder" ]] && continue
        [[ -d $dir/$target ]] && continue # a subfolder of its own (app/trend/)
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "tst_layers: ${file#$top/} includes $target/ (${folder}/ may include: ${allowed[$folder]:-nothing})"
            failures=$((failures + 1))
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$dir" || true)
}

for folder in "${!allowed[@]}"; do
    check "$folder" "$src/$folder"
done
check cli "$top/cli"

# The commissioning report is made from rows alone: it knows the rows and the module's
# description, never the commands, the bus or the console that made them.
if [[ -d $top/cli/report ]]; then
    while IFS=: read -r file _ include; do
        target=${include#*\"}
        target=${target%\"*}
        case $target in
            record/* | module/*) continue ;;
            */*) ;;
            *) [[ -f $top/cli/report/$target ]] && continue ;;
        esac
        echo "tst_layers: ${file#$top/} includes $target (cli/report/ may include: itself, record/, module/)"
        failures=$((failures + 1))
    done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$top/cli/report" || true)
fi

# The rules below the window know nothing of widgets.
below=()
for folder in modbus module measure device record ports line bus comlink; do
    [[ -d $src/$folder ]] && below+=("$src/$folder")
done
if grep -rln --include='*.h' --include='*.cpp' \
    -E '#include <(QtWidgets|QWidget|QApplication|QMessageBox|QLineEdit|QComboBox)' "${below[@]}"; then
    echo "tst_layers: the files above include widgets below the window"
    failures=$((failures + 1))
fi

# The trend's plots are drawn with QPainter: Qt Charts (GPL-3, deprecated since Qt 6.10) is not
# used anywhere, so that the programs link only Qt's LGPL-3 modules.
charts=$(grep -rlE --include='*.h' --include='*.cpp' --include='CMakeLists.txt' --include='*.cmake' \
    '#include <(QtCharts|QChart|QLineSeries|QXYSeries|QValueAxis|QDateTimeAxis|QAbstractAxis|QAbstractSeries)|Qt6::Charts|Qt6Charts|COMPONENTS[^)]*Charts' \
    "$src" "$top/CMakeLists.txt" $(for d in cli sim bench tests cmake; do [[ -d $top/$d ]] && echo "$top/$d"; done) || true)
if [[ -n $charts ]]; then
    echo "tst_layers: Qt Charts is used again:"
    echo "$charts"
    failures=$((failures + 1))
fi

# The MQTT library stays behind the monitor's one client class, and the monitor's rules (its
# configuration, messages and metrics text) do no I/O: they are tested with tables and fuzzed.
mosquitto=$(grep -rlE --include='*.h' --include='*.cpp' '#include <mosquitto' "$src" "$top/cli" \
    | grep -v '/cli/monitor/mqtt_client\.cpp$' || true)
if [[ -n $mosquitto ]]; then
    echo "tst_layers: libmosquitto outside cli/monitor/mqtt_client.cpp:"
    echo "$mosquitto"
    failures=$((failures + 1))
fi
if [[ -d $top/cli/monitor ]]; then
    io=$(grep -lE '#include <(QTcpServer|QTcpSocket|QSocketNotifier|QFile|QSerialPort)>|#include "(modbus_line|bus_poller|mqtt_client)\.h"' \
        "$top"/cli/monitor/{monitor_config,mqtt_messages,metrics_text,latest_messages}.* \
        "$top/cli/monitor/backoff.h" 2>/dev/null || true)
    if [[ -n $io ]]; then
        echo "tst_layers: the monitor's rules do I/O:"
        echo "$io"
        failures=$((failures + 1))
    fi
fi

# assess's rules (the rows, the minutes, drift, decays, exposure, the page) do no I/O: the
# files and Prometheus are read behind ReadingSource (csv_reading_file, prometheus_source).
if [[ -d $top/cli/assess ]]; then
    io=$(grep -lE '#include <(QFile|QSaveFile|QTcpSocket|QNetwork[A-Za-z]*|QProcess|QEventLoop)>' \
        "$top"/cli/assess/*.{h,cpp} | grep -vE '/(csv_reading_file|prometheus_source)\.(h|cpp)$' || true)
    if [[ -n $io ]]; then
        echo "tst_layers: assess's rules do I/O:"
        echo "$io"
        failures=$((failures + 1))
    fi
fi

# co2ctl's types live in the namespace of their folder (cli/exchange/ in `exchange`, ...), and
# the command line's at the top of cli/ in `cli`: a header that declares its types outside
# them puts them back in the global namespace.
while IFS= read -r header; do
    folder=$(basename "$(dirname "$header")")
    [[ $folder == cli ]] || [[ -d $top/cli/$folder ]] || continue
    if ! grep -qE "^namespace $folder \{" "$header"; then
        echo "tst_layers: ${header#$top/} declares nothing in namespace $folder"
        failures=$((failures + 1))
    fi
done < <(find "$top/cli" -name '*.h')

# The same below co2ctl: each folder of src/ declares its types in the namespace of its name
# (app/trend/ in app's), and co2sim's in sim. (The window's link is comlink/: a namespace
# link would clash with POSIX link(), which every translation unit that includes Qt sees.)
while IFS= read -r header; do
    relative=${header#$top/}
    case $relative in
        src/*)
            folder=${relative#src/}
            folder=${folder%%/*}
            ;;
        *) folder=sim ;;
    esac
    namespace=$folder
    if ! grep -qE "^namespace $namespace( \{|::)" "$header"; then
        echo "tst_layers: $relative declares nothing in namespace $namespace"
        failures=$((failures + 1))
    fi
done < <(find "$src" "$top/sim" -name '*.h')

((failures == 0)) && echo "tst_layers: every include points inward"
exit $((failures > 0))
