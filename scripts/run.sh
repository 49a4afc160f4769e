#!/usr/bin/env bash
# Installs what Letterwind needs, builds it and starts it. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${LETTERWIND_BUILD_DIR:-$root/build}"
# The HTML preview's sandbox cannot start as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$build/src/app/letterwind" "$@"
