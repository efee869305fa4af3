#!/usr/bin/env bash
# Installs what is missing, builds Quelmoro and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- quelmoro quelmoro-cli
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: start it from a desktop session, or under Xvfb with: xvfb-run build/quelmoro/quelmoro" >&2
    exit 1
fi
exec build/quelmoro/quelmoro "$@"
