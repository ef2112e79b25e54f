#!/usr/bin/env bash
# Sets up everything and runs the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Until the main window exists: replay the sample audit file with the command-line tool.
echo "run: the main window is not built yet; the readings of tests/data/sample_audit.txt:"
build/release/tools/audit/orvanta-audit readings tests/data/sample_audit.txt
