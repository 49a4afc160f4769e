#!/usr/bin/env bash
# Installs what Letterwind needs, builds the program (no test: scripts/test.sh builds those)
# and starts it. It needs a display: an X or Wayland desktop session. Arguments go to the
# program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --program
"$root/scripts/build.sh" --program
build="${LETTERWIND_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display: start the program from an X or Wayland desktop session" \
       "(or under xvfb-run)." >&2
  exit 1
fi
# The HTML preview's sandbox cannot start as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$build/src/app/letterwind" "$@"
