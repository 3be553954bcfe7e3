#!/bin/sh
# The real-X tests run again and again on a loaded machine: each round runs
# them in each build folder given, on two cores (taskset -c CORES, 0,1 by
# default) beside four busy loops on the same cores, and the tally says
# how many runs of each test passed and failed. A failed run's output is
# kept in OUT (build/x-campaign by default) as ROUND-BUILD-TEST.log.
#   scripts/x_campaign.sh [-n ROUNDS] [-c CORES] [-u UNTIL_EPOCH] [-o OUT] BUILD...
# With -u no round starts after that time (date +%s), so a campaign with a
# deadline reports the rounds it ran. X_CAMPAIGN_TESTS, a ctest -R pattern,
# narrows the tests (all the real-X tests by default).
set -eu
rounds=20 cores=0,1 until=0 out=""
while getopts n:c:u:o: opt; do
    case $opt in
    n) rounds=$OPTARG ;;
    c) cores=$OPTARG ;;
    u) until=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n ROUNDS] [-c CORES] [-u UNTIL_EPOCH] [-o OUT] BUILD..." >&2; exit 2; }
tests=${X_CAMPAIGN_TESTS:-'^(FormsOnX11|FormsOnX11WithoutWindowManager|CaptureWindowOnX11|ReplayWindowOnX11|ReplayRoadOnX|RaceDayRoadOnX|DamagedHeatsOnX|StartupOnX11)$'}
out=${out:-$1/x-campaign}
mkdir -p "$out"
tally="$out/tally"
: >"$tally"
loops=""
stop() { for p in $loops; do kill "$p" 2>/dev/null || true; done; }
trap stop EXIT
trap 'exit 130' INT TERM
for _ in 1 2 3 4; do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    loops="$loops $!"
done
round=1
while [ "$round" -le "$rounds" ]; do
    if [ "$until" -gt 0 ] && [ "$(date +%s)" -ge "$until" ]; then
        echo "x_campaign: time is up before round $round"
        break
    fi
    for build in "$@"; do
        name=$(basename "$build")
        log="$out/round.log"
        env -C "$build" QT_QPA_PLATFORM=xcb taskset -c "$cores" \
            ctest -R "$tests" --output-on-failure --timeout 600 >"$log" 2>&1 || true
        # "n/7 Test #72: CaptureWindowOnX11 ....   Passed   9.56 sec"
        sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([A-Za-z0-9_.]*\) .*\(Passed\|Failed\|Timeout\|Exception\|Not Run\).*/\1 \2/p' "$log" |
            while read -r test result; do
                echo "$name $test $result" >>"$tally"
                [ "$result" = Passed ] || cp "$log" "$out/$round-$name-$test.log"
            done
        echo "x_campaign: round $round $name: $(grep -c Passed "$log" || true) passed, $(date +%T)"
    done
    round=$((round + 1))
done
echo "x_campaign: runs per build and test (passed / not passed)"
awk '{ key = $1 " " $2; runs[key]++; if ($3 == "Passed") ok[key]++ }
     END { for (k in runs) printf "%-40s %3d / %d\n", k, ok[k], runs[k] - ok[k] }' "$tally" | sort
