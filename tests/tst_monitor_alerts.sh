#!/usr/bin/env bash
# The monitor's alerting rules (docs/examples/co2tool-alerts.yml) as Prometheus reads them:
# promtool check rules finds nothing wrong, and promtool test rules feeds them the series of
# tests/prometheus/co2tool-alerts.test.yml and gets the alerts it expects, and no others.
#
#   tst_monitor_alerts.sh SOURCE_DIR
set -euo pipefail
top=$1
command -v promtool >/dev/null || { echo "FAIL: promtool (Debian prometheus) is missing"; exit 1; }
promtool check rules "$top/docs/examples/co2tool-alerts.yml"
cd "$top/tests/prometheus"
promtool test rules co2tool-alerts.test.yml
