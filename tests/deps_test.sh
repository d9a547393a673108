#!/usr/bin/env bash
# tools/deps.sh against a package database it cannot tell from a real one: stand-ins for dpkg,
# dpkg-query, id and apt-get first on PATH. The stand-in dpkg-query answers as dpkg does on a
# machine with a second architecture (armhf): one line per installed architecture, and nothing
# for "name:arch" when the package is one for all architectures. Every package is installed for
# both unless a row says otherwise. The script must ask for exactly the packages missing for the
# native architecture, and nothing at all when none is.
# Usage: bash tests/deps_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

source_dir=$(cd "$2" && pwd)
make_tmp deps
bin=$tmp/bin
mkdir -p "$bin"

cat >"$bin/dpkg" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = --print-architecture ] && { echo "$FAKE_ARCH"; exit 0; }
[ "$1" = --print-foreign-architectures ] && { echo armhf; exit 0; }
exit 2
FAKE
cat >"$bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# FAKE_DB: lines "NAME ARCH STATUS" for the packages that differ from "installed for FAKE_ARCH and
# for armhf".
format='${Package}\n'
names=()
for arg in "$@"; do
    case $arg in
    -W | --show) ;;
    -f=* | --showformat=*) format=${arg#*=} ;;
    -*) echo "dpkg-query: unknown option $arg" >&2; exit 2 ;;
    *) names+=("$arg") ;;
    esac
done
status=0
for query in "${names[@]}"; do
    name=${query%%:*}
    want=""
    [ "$name" != "$query" ] && want=${query#*:}
    entries=$(grep "^$name " "$FAKE_DB" || printf '%s %s installed\n%s armhf installed\n' "$name" "$FAKE_ARCH" "$name")
    shown=0
    while read -r pkg arch state; do
        [ -n "$want" ] && [ "$want" != "$arch" ] && continue
        [ "$state" = absent ] && continue
        line=${format//'${Package}'/$pkg}
        line=${line//'${Architecture}'/$arch}
        line=${line//'${db:Status-Status}'/$state}
        printf '%b' "$line"
        shown=1
    done <<<"$entries"
    if [ $shown = 0 ]; then
        echo "dpkg-query: no packages found matching $query" >&2
        status=1
    fi
done
exit $status
FAKE
cat >"$bin/id" <<'FAKE'
#!/bin/sh
echo "$FAKE_UID"
FAKE
cat >"$bin/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG"
FAKE
chmod +x "$bin"/*

# expect WHAT MODE ARCH UID DB STATUS STDERR APT: one run of the script with DB as the differing
# lines, its status and standard error exact, and APT the apt-get command lines it ran ("" none).
expect() {
    local what=$1 mode=$2 arch=$3 uid=$4 db=$5 status=$6 err=$7 apt=$8
    printf '%s' "$db" >"$tmp/db"
    : >"$tmp/apt"
    PATH="$bin:$PATH" FAKE_ARCH=$arch FAKE_UID=$uid FAKE_DB=$tmp/db FAKE_APT_LOG=$tmp/apt \
        timeout 60 bash "$source_dir/tools/deps.sh" "$mode" >"$tmp/out" 2>"$tmp/err"
    local got=$?
    local got_err got_apt
    got_err=$(cat "$tmp/err")
    got_apt=$(cat "$tmp/apt")
    if [ "$got" = "$status" ] && [ "$got_err" = "$err" ] && [ "$got_apt" = "$apt" ]; then
        pass "$what"
    else
        fail "$what: status $got, stderr '$got_err', apt-get '$got_apt'"
    fi
}

# libglm-dev is a package for all architectures; libgtest-dev is there for armhf only below, and
# sox was removed with its configuration kept for amd64.
all_glm=$'libglm-dev all installed\n'
install="install -y -qq --no-install-recommends"
expect "everything installed for both architectures: nothing to do" run amd64 1000 "$all_glm" 0 "" ""
expect "the same for the test packages" test amd64 1000 "$all_glm" 0 "" ""
expect "on arm64 with armhf beside it" test arm64 1000 "$all_glm" 0 "" ""
expect "installed for the other architecture only: missing, named once" test amd64 1000 \
    "${all_glm}libgtest-dev armhf installed"$'\n'"sox amd64 config-files"$'\n'"sox armhf installed"$'\n' 1 \
    "velkra needs these Debian packages: libgtest-dev sox (run as root, or install them)" ""
expect "a package for all architectures not installed: missing" run amd64 1000 \
    "libglm-dev all absent"$'\n' 1 "velkra needs these Debian packages: libglm-dev (run as root, or install them)" ""
expect "as root, apt-get installs exactly the missing ones" run amd64 0 \
    "${all_glm}libgtest-dev armhf installed"$'\n' 0 "" $'update -qq\n'"$install libgtest-dev"

finish
