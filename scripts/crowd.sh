#!/bin/sh
# Runs tests as a station's crowded laptop would: COPIES copies of one test
# program at once, all on two processors (taskset -c CORES, 0,1 by
# default), round after round, and tallies each copy's result per test.
# A failed copy's output is kept in OUT (build/crowd by default) as
# ROUND-COPY.log.
#   scripts/crowd.sh [-n ROUNDS] [-j COPIES] [-c CORES] [-x] [-o OUT] PROGRAM GTEST_FILTER
# PROGRAM is a test program (build/bin/test_capture); -x runs it on a real X
# display of its own (Xvfb with openbox, as the real-X tests run).
# Example, the figures CONTRIBUTING.md asks of the capture's end:
#   scripts/crowd.sh -n 5 -j 10 build/bin/test_capture 'CaptureWindow.*Release*:CaptureWindow.*Abort*'
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=5 copies=10 cores=0,1 x=0 out=""
while getopts n:j:c:xo: opt; do
    case $opt in
    n) rounds=$OPTARG ;;
    j) copies=$OPTARG ;;
    c) cores=$OPTARG ;;
    x) x=1 ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || {
    echo "usage: $0 [-n ROUNDS] [-j COPIES] [-c CORES] [-x] [-o OUT] PROGRAM GTEST_FILTER" >&2
    exit 2
}
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
filter=$2
out=${out:-$here/build/crowd}
mkdir -p "$out"
tally="$out/tally"
: >"$tally"
# Each test in a process of its own, as ctest runs them; a copy runs the
# tests one after the other.
tests=$(QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests --gtest_filter="$filter" |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[ -n "$tests" ] || { echo "crowd: no test matches $filter" >&2; exit 2; }
# After each test its process's status goes into the log as
# "crowd: exit STATUS TEST". Each copy leaves its pictures in a folder of its
# own (OUT/output-COPY): copies that wrote and read one file at once failed.
run_copy() {
    TIDEWICK_TEST_OUTPUT="$out/output-$1"
    export TIDEWICK_TEST_OUTPUT
    mkdir -p "$TIDEWICK_TEST_OUTPUT"
    for t in $tests; do
        status=0
        if [ "$x" -eq 1 ]; then
            QT_QPA_PLATFORM=xcb taskset -c "$cores" python3 "$here/tests/support/x_display.py" \
                --screen 1280x1024 "$program" --gtest_filter="$t" || status=$?
        else
            QT_QPA_PLATFORM=offscreen taskset -c "$cores" "$program" --gtest_filter="$t" || status=$?
        fi
        echo "crowd: exit $status $t"
    done
}
# A copy's log as "TEST OK" or "TEST FAILED" a test, "TEST SKIPPED" for one
# that skipped itself and exited with 0.
results() {
    # "[       OK ] Suite.Name (123 ms)", "[  SKIPPED ] Suite.Name (0 ms)"
    awk '/^\[ *(OK|SKIPPED) *\] / { said[$4] = $2 }
         /^crowd: exit [0-9]* / { t = $4; r = "FAILED"; if ($3 == 0 && t in said) r = said[t]
                                  print t, r; delete said[t] }' "$1"
}
round=1
while [ "$round" -le "$rounds" ]; do
    pids=""
    copy=1
    while [ "$copy" -le "$copies" ]; do
        run_copy "$copy" >"$out/run-$copy.log" 2>&1 &
        pids="$pids $!"
        copy=$((copy + 1))
    done
    for p in $pids; do wait "$p" || true; done
    copy=1
    while [ "$copy" -le "$copies" ]; do
        log="$out/run-$copy.log"
        results "$log" >"$out/copy.tally"
        cat "$out/copy.tally" >>"$tally"
        if grep -q ' FAILED$' "$out/copy.tally" ||
            [ "$(wc -l <"$out/copy.tally")" -ne "$(echo "$tests" | wc -l)" ]; then
            cp "$log" "$out/$round-$copy.log"
        fi
        copy=$((copy + 1))
    done
    echo "crowd: round $round of $rounds done, $(date +%T)"
    round=$((round + 1))
done
echo "crowd: runs per test (passed / failed), $copies copies at once on processors $cores"
awk '{ runs[$1]++; if ($2 == "OK") ok[$1]++; if ($2 == "SKIPPED") skipped[$1]++ }
     END { for (k in runs) printf "%-100s %3d / %d%s\n", k, ok[k], runs[k] - ok[k] - skipped[k],
                                  skipped[k] ? "  (" skipped[k] " skipped)" : "" }' "$tally" | sort
failed=$(grep -c ' FAILED$' "$tally" || true)
# A copy cut short (killed, out of memory) leaves tests without a status.
for t in $tests; do
    n=$(awk -v t="$t" '$1 == t' "$tally" | wc -l)
    [ "$n" -eq $((rounds * copies)) ] || {
        echo "crowd: $t finished $n of $((rounds * copies)) runs"
        failed=$((failed + 1))
    }
done
[ "$failed" -eq 0 ]
