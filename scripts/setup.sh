#!/bin/sh
# Installs every Debian package the build and the tests need, and makes the
# Swedish locale (sv_SE.UTF-8, a decimal comma) that the tests run under to
# show that no number depends on the desktop's locale.
# Does nothing when they are all there already.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pkgs=$(grep -v '^#' "$here/packages.txt" | tr -s ' \n' ' ')
missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
if ! locale -a | grep -qix 'sv_SE\.utf-\?8'; then
    echo "setup: making the locale sv_SE.UTF-8"
    $SUDO localedef -i sv_SE -f UTF-8 sv_SE.UTF-8
fi
