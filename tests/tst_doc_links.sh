#!/usr/bin/env bash
# Every relative link and image of README.md, the other pages at the top (CHANGELOG.md,
# CONTRIBUTING.md, SECURITY.md) and docs/*.md leads to a file that is there, and
# every #anchor to a heading of its page; a link from docs/ stays in docs/, which the package
# installs as it is (tests/doc_links.py).
#
#   tst_doc_links.sh SOURCE_DIR
set -euo pipefail
top=$1
cd "$top"
exec python3 tests/doc_links.py --inside docs *.md docs/*.md
