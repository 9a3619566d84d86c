#!/usr/bin/env bash
# The drift and ventilation rules (docs/examples/co2tool-assess-rules.yml) as Prometheus reads
# them: promtool check rules finds nothing wrong, and promtool test rules feeds them the series
# of tests/prometheus/co2tool-assess-rules.test.yml (a drifted sensor, a stuffy room, clean
# ones) and gets the alerts and the baseline it expects, and no others.
#
#   tst_assess_alerts.sh SOURCE_DIR
set -euo pipefail
top=$1
command -v promtool >/dev/null || { echo "FAIL: promtool (Debian prometheus) is missing"; exit 1; }
promtool check rules "$top/docs/examples/co2tool-assess-rules.yml"
cd "$top/tests/prometheus"
promtool test rules co2tool-assess-rules.test.yml
