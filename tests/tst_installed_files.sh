#!/usr/bin/env bash
# What this build installs besides its executables (manual pages, AppStream metadata, menu
# entry, completion, copyright, changelog), installed into a scratch root and checked as the
# package's are (check_installed_files.sh). Quick: the package itself is tst_package's.
#
#   tst_installed_files.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
top=$1
build=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix /usr >/dev/null
version=$(sed -n 's/^#define CO2_VERSION "\(.*\)"$/\1/p' "$build/generated/co2_version.h")
"$top/tests/check_installed_files.sh" "$scratch" "$top" "$version"
