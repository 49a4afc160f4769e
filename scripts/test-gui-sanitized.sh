#!/usr/bin/env bash
# Runs the GUI tests built with AddressSanitizer and UndefinedBehaviorSanitizer (see
# scripts/test-sanitized.sh). Slower than the core pass, so not part of scripts/test.sh.
set -euo pipefail
exec "$(dirname "$0")/test-sanitized.sh" gui
