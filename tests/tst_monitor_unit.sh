#!/usr/bin/env bash
# co2tool-monitor.service as systemd reads it: systemd-analyze verify has nothing to say,
# and the unit keeps the sandbox docs/monitoring.md promises.
#
#   tst_monitor_unit.sh UNIT CO2CTL
set -euo pipefail
unit=$1
co2ctl=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# verify checks that ExecStart's program exists and that man finds the Documentation page: the
# build's co2ctl stands for the installed one, and the page, installed with the package, is
# left out here.
sed -e "s|/usr/bin/co2ctl|$co2ctl|" -e '/^Documentation=man:/d' "$unit" >"$scratch/co2tool-monitor.service"
if ! out=$(systemd-analyze verify "$scratch/co2tool-monitor.service" 2>&1) || [[ -n $out ]]; then
    echo "tst_monitor_unit: systemd-analyze verify: $out"
    exit 1
fi
for setting in DynamicUser=yes SupplementaryGroups=dialout Restart=on-failure NoNewPrivileges=yes \
    ProtectSystem=strict PrivateTmp=yes DevicePolicy=closed 'DeviceAllow=char-ttyUSB rw' \
    'DeviceAllow=char-ttyAMA rw' 'DeviceAllow=char-ttySC rw' StateDirectory=co2tool \
    'ExecStart=/usr/bin/co2ctl monitor --config /etc/co2tool/monitor.ini' \
    'ExecReload=/bin/kill -HUP $MAINPID'; do
    grep -qxF "$setting" "$unit" || { echo "tst_monitor_unit: no $setting"; exit 1; }
done
echo "tst_monitor_unit: ok"
