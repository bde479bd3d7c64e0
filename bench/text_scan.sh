#!/usr/bin/env bash
# Times a whole scan of the plain-text corpus and scores what it found.
#
#   bench/text_scan.sh [--install DIR] [--scanner PATH] [--results DIR] [--cold] [--no-warm] BENCH_DIR
#
# BENCH_DIR is what gen_text_corpus.py --out wrote: BENCH_DIR/corpus/ and BENCH_DIR/manifest.jsonl.
# In one run: veltrana-scan a first time, veltrana-scan again over the unchanged corpus,
# rg -j2 with the same expressions, and find listing every file with size and time. Prints files/s,
# MiB/s, the ratios against the goals, the scanner's peak RSS, and recall/precision per pattern.
# See bench/README.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
python=/usr/bin/python3

scanner="${VELTRANA_SCAN:-$repo/build/release/bin/veltrana-scan}"
install_dir="${VLT_INSTALL_DIR:-${VLT_DRIVE_ROOT:-$HOME/.local/share/veltrana-drive/}Veltrana}"

# The scanner's command line: one JSON object per file with detections ({"path", "hits"}), then
# {"summary": {...}}. Change it here if the interface changes.
run_scan() {
    "$scanner" --install "$install_dir" --patterns all --json "$@"
}

# Forgets what the scanner remembers about earlier scans (the index store of the stand-alone
# installation and the per-file index and output folders under the work root), so that the first
# timed run is a real first scan.
reset_scan_state() {
    local drive="${VLT_DRIVE_ROOT:-$HOME/.local/share/veltrana-drive/}"
    rm -f "$drive/Program Files (x86)/Veltrana/vltindex.sqlite"*
    local root
    for root in "${VLT_FOLDER_PERSONAL:-$HOME/Documents}/veltrana" "${VLT_FOLDER_APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/veltrana"; do
        rm -rf "$root/index" "$root/output"
    done
}

usage() {
    sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}

results=""
cold=0
warm=1
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install_dir="$2"; shift 2 ;;
    --scanner) scanner="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --cold) cold=1; shift ;;
    --no-warm) warm=0; shift ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
    esac
done
[ $# -eq 1 ] || usage
bench_dir="$(cd "$1" && pwd)"
corpus="$bench_dir/corpus"
manifest="$bench_dir/manifest.jsonl"
[ -d "$corpus" ] || { echo "no corpus folder $corpus (run bench/gen_text_corpus.py --out $1)" >&2; exit 2; }
[ -f "$manifest" ] || { echo "no manifest $manifest" >&2; exit 2; }

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v rg > /dev/null || missing+=(ripgrep)
[ -x "$scanner" ] || { echo "scanner not found: $scanner (build the release preset or pass --scanner)" >&2; exit 2; }
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 2
fi

results="${results:-$bench_dir/results-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$results"

# --- corpus size ------------------------------------------------------------------------------
read -r n_files n_bytes < <(find "$corpus" -type f -printf '%s\n' | awk '{n++; s+=$1} END {print n+0, s+0}')
mib=$(awk -v b="$n_bytes" 'BEGIN {printf "%.1f", b / 1048576}')

# --- patterns for rg ----------------------------------------------------------------------------
pattern_source="$repo/deploy/PatternList.txt"
[ -f "$install_dir/PatternList.ini" ] && pattern_source="$install_dir/PatternList.ini"
"$python" "$here/vltrules.py" rg "$pattern_source" > "$results/rg-patterns.txt" 2> "$results/rg-notes.txt"

# --- helpers ------------------------------------------------------------------------------------
drop_caches() {
    [ "$cold" -eq 1 ] || return 0
    sync
    if ! echo 3 > /proc/sys/vm/drop_caches 2> /dev/null; then
        echo "--cold needs root to drop the page cache" >&2
        exit 2
    fi
}

# timed NAME COMMAND...: runs under /usr/bin/time -v, stdout to NAME.out; sets secs_NAME, rss_NAME, rc_NAME.
# A shell function (run_scan) runs in a child bash; its peak RSS is that of the largest process in
# the tree the child waited for, so the scanner's own figure (and its helpers') comes through.
export -f run_scan
export scanner install_dir
timed() {
    local name="$1"
    shift
    local start end rc=0
    start=$(date +%s%N)
    if [ "$(type -t "$1")" = function ]; then
        set -- bash -c '"$@"' bash "$@"
    fi
    /usr/bin/time -v -o "$results/$name.time" "$@" > "$results/$name.out" 2> "$results/$name.err" || rc=$?
    end=$(date +%s%N)
    printf -v "secs_$name" '%s' "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}')"
    printf -v "rss_$name" '%s' "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$results/$name.time")"
    printf -v "rc_$name" '%s' "$rc"
}

rate() { # rate COUNT SECONDS
    awk -v n="$1" -v s="$2" 'BEGIN {if (s > 0) printf "%.1f", n / s; else print "inf"}'
}

# --- runs ---------------------------------------------------------------------------------------
if [ "$warm" -eq 1 ] && [ "$cold" -eq 0 ]; then
    # Same page-cache state for every run: everything read once beforehand.
    find "$corpus" -type f -print0 | xargs -0 cat > /dev/null
fi

echo "corpus: $corpus ($n_files files, $mib MiB)"
echo "scanner: $scanner --install $install_dir"
echo "results: $results"

load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "load average at the start: $load_start"
reset_scan_state
drop_caches
# The workers' own time and trace lines per file, from the trace lines each scan appends.
trace_dir="${VLT_TRACE_DIR:-${VLT_DRIVE_ROOT:-$HOME/.local/share/veltrana-drive/}ProgramData/veltrana/Single/Log}"
trace_span() { # trace_span NAME COMMAND...: runs `timed NAME COMMAND...` and writes NAME.span.json
    local name="$1"
    shift
    mkdir -p "$trace_dir"
    "$python" "$here/trace_span.py" snapshot "$trace_dir" > "$results/$name.snapshot.json"
    timed "$name" "$@"
    "$python" "$here/trace_span.py" span "$trace_dir" "$results/$name.snapshot.json" --files "$n_files" \
        > "$results/$name.span.json"
}
trace_span scan1 run_scan "$corpus"
trace_span scan2 run_scan "$corpus"
drop_caches
timed rg rg -j2 -c --no-ignore --hidden --no-messages -f "$results/rg-patterns.txt" "$corpus"
timed find find "$corpus" -printf '%p %s %T@\n'

for name in scan1 scan2; do
    rc_var="rc_$name"
    [ "${!rc_var}" -eq 0 ] || echo "warning: $name exited with ${!rc_var} (see $results/$name.err)" >&2
done
# rg exits 1 when nothing matched, 2 on errors (unreadable files included).
[ "$rc_rg" -le 1 ] || echo "warning: rg exited with $rc_rg" >&2

# --- figures ------------------------------------------------------------------------------------
report() {
    printf '%-28s %9s s %10s files/s %9s MiB/s\n' "$1" "$2" "$(rate "$n_files" "$2")" \
        "$(rate "$(awk -v b="$n_bytes" 'BEGIN {print b / 1048576}')" "$2")"
}
ratio_first=$(awk -v r="$secs_rg" -v s="$secs_scan1" 'BEGIN {if (s > 0) printf "%.2f", r / s; else print "inf"}')
ratio_rescan=$(awk -v f="$secs_find" -v s="$secs_scan2" 'BEGIN {if (f > 0) printf "%.2f", s / f; else print "inf"}')
rescan_rate=$(rate "$n_files" "$secs_scan2")
peak_kb=$(( rss_scan1 > rss_scan2 ? rss_scan1 : rss_scan2 ))
peak_mib=$(awk -v k="$peak_kb" 'BEGIN {printf "%.1f", k / 1024}')
verdict() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {ok = (op == ">=") ? v >= g : v <= g; print ok ? "PASS" : "FAIL"}'; }

{
    echo
    report "veltrana-scan, first" "$secs_scan1"
    report "veltrana-scan, again" "$secs_scan2"
    report "rg -j2" "$secs_rg"
    echo "workers, first scan (first work item to last trace line): $(cat "$results/scan1.span.json")"
    echo "workers, again:                                            $(cat "$results/scan2.span.json")"
    report "find -printf" "$secs_find"
    echo
    echo "load average at the start:                        $load_start"
    echo "first scan vs rg -j2 (throughput ratio, goal >= 0.3): $ratio_first  $(verdict "$ratio_first" 0.3 '>=')"
    echo "re-scan files/s (goal >= 5000):                   $rescan_rate  $(verdict "$rescan_rate" 5000 '>=')"
    echo "re-scan / find time:                              $ratio_rescan"
    echo "veltrana-scan peak RSS (goal <= 200 MiB):         $peak_mib MiB (first $rss_scan1 kB, again $rss_scan2 kB)  $(verdict "$peak_mib" 200 '<=')"
    echo "rg: $(awk -F: '{s += $NF} END {print s + 0}' "$results/rg.out") matching lines in $(wc -l < "$results/rg.out") files"
    if [ -s "$results/rg-notes.txt" ]; then
        echo "rg expression notes:"
        sed 's/^/  /' "$results/rg-notes.txt"
    fi
    echo
    echo "detections, first scan:"
    "$python" "$here/score.py" --manifest "$manifest" --corpus "$corpus" --results "$results/scan1.out" \
        --json "$results/score.json"
    echo "re-scan output: $(grep -c '"path"' "$results/scan2.out" || true) files with detections"
} | tee "$results/summary.txt"
