#!/usr/bin/env bash
# Times veltrana-scan and the naive pipeline of stock tools on the office corpus and scores both.
#
#   bench/office_scan.sh [--install DIR] [--scanner PATH] [--results DIR] [--no-per-format]
#                        [--no-warm] [--naive-jobs N] BENCH_DIR
#
# BENCH_DIR is what gen_office_corpus.py --out wrote: BENCH_DIR/corpus/ and manifest.jsonl.
# In one run: veltrana-scan and the naive pipeline over the documents and archives (the corpus
# without what needs OCR: images and image-only PDFs), veltrana-scan over the images (--images,
# one run per image format) and over the image-only PDFs, tesseract alone on the same images, and
# (unless --no-per-format) veltrana-scan once per other format for its CPU time per format. Prints
# files/s, MiB/s, CPU per format, peak RSS of the scanner and of its helper, the two ratios
# against their goals, and recall/precision per format for both. See bench/README.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
python=/usr/bin/python3

scanner="${VELTRANA_SCAN:-$repo/build/release/bin/veltrana-scan}"
install_dir="${VLT_INSTALL_DIR:-${VLT_DRIVE_ROOT:-$HOME/.local/share/veltrana-drive/}Veltrana}"

# The scanner's command line; the caller adds --images / --archives and the paths.
run_scan() {
    "$scanner" --install "$install_dir" --patterns all --json "$@"
}

# Forgets what the scanner remembers about earlier scans, so each timed run reads every file.
reset_scan_state() {
    local drive="${VLT_DRIVE_ROOT:-$HOME/.local/share/veltrana-drive/}"
    rm -f "$drive/Program Files (x86)/Veltrana/vltindex.sqlite"*
    local root
    for root in "${VLT_FOLDER_PERSONAL:-$HOME/Documents}/veltrana" "${VLT_FOLDER_APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/veltrana"; do
        rm -rf "$root/index" "$root/output"
    done
}

usage() {
    sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}

results=""
warm=1
per_format=1
naive_jobs=2
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install_dir="$2"; shift 2 ;;
    --scanner) scanner="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --no-per-format) per_format=0; shift ;;
    --no-warm) warm=0; shift ;;
    --naive-jobs) naive_jobs="$2"; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
    esac
done
[ $# -eq 1 ] || usage
bench_dir="$(cd "$1" && pwd)"
corpus="$bench_dir/corpus"
manifest="$bench_dir/manifest.jsonl"
[ -d "$corpus" ] || { echo "no corpus folder $corpus (run bench/gen_office_corpus.py --out $1)" >&2; exit 2; }
[ -f "$manifest" ] || { echo "no manifest $manifest" >&2; exit 2; }
[ -x "$scanner" ] || { echo "scanner not found: $scanner (build the release preset or pass --scanner)" >&2; exit 2; }

missing=()
[ -x /usr/bin/time ] || missing+=(time)
for tool in rg:ripgrep pdftotext:poppler-utils unzip:unzip catdoc:catdoc tesseract:tesseract-ocr 7z:p7zip-full \
    bsdtar:libarchive-tools; do
    command -v "${tool%%:*}" > /dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing Debian packages: ${missing[*]} (scripts/install-fixture-tools.sh installs them)" >&2
    exit 2
fi

results="${results:-$bench_dir/results-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$results"
work="$(mktemp -d "${TMPDIR:-/tmp}/vlt-office-scan.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# --- corpus -------------------------------------------------------------------------------------
image_re='\.(png|jpe?g|gif|bmp|tiff?)$'
find "$corpus" -type f -printf '%s\t%p\n' | sort -k2 > "$work/all.tsv"
grep -iE "$image_re" "$work/all.tsv" > "$work/images.tsv" || true
count_bytes() { awk -F'\t' '{n++; s += $1} END {print n + 0, s + 0}' "$1"; }
read -r n_files n_bytes < <(count_bytes "$work/all.tsv")
read -r n_images images_bytes < <(count_bytes "$work/images.tsv")

pattern_source="$repo/deploy/PatternList.txt"
[ -f "$install_dir/PatternList.ini" ] && pattern_source="$install_dir/PatternList.ini"
"$python" "$here/vltrules.py" rg "$pattern_source" > "$results/rg-patterns.txt" 2> "$results/rg-notes.txt"

# --- helpers ------------------------------------------------------------------------------------
# Peak RSS of every process in a tree, by name: /usr/bin/time only reports the largest single
# process it waited for, so the helper's figure comes from polling VmHWM (the kernel's own peak)
# of each descendant every 100 ms until the tree is gone. A helper that lives less than 100 ms can
# be missed; long-lived helpers are read up to their last 100 ms.
rss_poll() { # rss_poll ROOT_PID OUT.json
    "$python" - "$1" "$2" << 'EOF'
import json, os, sys, time
root, out = int(sys.argv[1]), sys.argv[2]
peak = {}
while os.path.exists(f"/proc/{root}"):
    parent = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    parent[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    tree, changed = {root}, True
    while changed:
        changed = False
        for pid, ppid in parent.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                changed = True
    for pid in tree - {root}:
        try:
            with open(f"/proc/{pid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            name, hwm = fields["Name"].strip(), int(fields.get("VmHWM", "0 kB").split()[0])
            peak[name] = max(peak.get(name, 0), hwm)
        except (OSError, KeyError, ValueError):
            pass
    time.sleep(0.1)
with open(out, "w") as f:
    json.dump(peak, f)
EOF
}

# timed NAME COMMAND...: /usr/bin/time -v, stdout to NAME.out, stderr to NAME.err, tree RSS to
# NAME.rss.json; sets secs_NAME, cpu_NAME (user + sys of the whole tree) and rc_NAME.
export -f run_scan
export scanner install_dir
timed() {
    local name="$1"
    shift
    local start end rc=0 tpid
    if [ "$(type -t "$1")" = function ]; then
        set -- bash -c '"$@"' bash "$@"
    fi
    start=$(date +%s%N)
    /usr/bin/time -v -o "$results/$name.time" "$@" > "$results/$name.out" 2> "$results/$name.err" &
    tpid=$!
    rss_poll "$tpid" "$results/$name.rss.json" &
    local ppid=$!
    wait "$tpid" || rc=$?
    end=$(date +%s%N)
    wait "$ppid" || true
    printf -v "secs_$name" '%s' "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}')"
    printf -v "cpu_$name" '%s' "$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$results/$name.time")"
    printf -v "rc_$name" '%s' "$rc"
}

rss_of() { # rss_of NAME PROCESS -> MiB
    "$python" -c 'import json, sys; print(f"{json.load(open(sys.argv[1])).get(sys.argv[2], 0) / 1024:.1f}")' \
        "$results/$1.rss.json" "$2"
}

rate() { awk -v n="$1" -v s="$2" 'BEGIN {if (s > 0) printf "%.1f", n / s; else print "inf"}'; }
mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

# --- runs ---------------------------------------------------------------------------------------
if [ "$warm" -eq 1 ]; then
    find "$corpus" -type f -print0 | xargs -0 cat > /dev/null
fi
echo "corpus: $corpus ($n_files files, $(mib "$n_bytes") MiB; $n_images images, $(mib "$images_bytes") MiB)"
load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "load average at the start: $load_start"
echo "scanner: $scanner --install $install_dir"
echo "results: $results"

# One file list per format (from the manifest), for the image runs and the per-format runs.
"$python" -c '
import json, sys
files, noocr, noocr_bytes = {}, [], 0
for line in open(sys.argv[1], encoding="utf-8"):
    rec = json.loads(line)
    if rec["type"] == "file":
        files.setdefault(rec["format"], []).append(rec["file"])
        if rec["class"] in ("document", "archive"):
            noocr.append(rec["file"])
            noocr_bytes += rec["size"]
for fmt, names in sorted(files.items()):
    with open(f"{sys.argv[2]}/{fmt}.list", "w", encoding="utf-8") as f:
        f.write("".join(sys.argv[3] + "/" + n + "\n" for n in names))
# What the runs without OCR read: documents and archives; images and image-only PDFs need OCR.
with open(f"{sys.argv[2]}/noocr.files", "w", encoding="utf-8") as f:
    f.write("".join(sys.argv[3] + "/" + n + "\n" for n in sorted(noocr)))
with open(f"{sys.argv[2]}/noocr.count", "w") as f:
    f.write(f"{len(noocr)} {noocr_bytes}\n")
' "$manifest" "$work" "$corpus"
read -r n_noocr noocr_bytes < "$work/noocr.count"
: > "$results/per-format.tsv"
is_image() { [[ "$1" =~ ^(png|jpg|gif|bmp|tiff)$ ]]; }

# scan_format FORMAT FLAG: one scan of that format's files; adds a line to per-format.tsv.
scan_format() {
    local fmt="$1" flag="$2" var
    var="pf_${fmt//[^a-z0-9]/_}"
    mapfile -t files < "$work/$fmt.list"
    reset_scan_state
    timed "$var" run_scan "$flag" "${files[@]}"
    local secs_var="secs_$var" cpu_var="cpu_$var" rc_var="rc_$var"
    [ "${!rc_var}" -eq 0 ] || echo "warning: scan of $fmt exited with ${!rc_var} (see $results/$var.err)" >&2
    printf '%s\t%s\t%s\n' "$fmt" "${!cpu_var}" "${!secs_var}" >> "$results/per-format.tsv"
    last_var="$var"
}

reset_scan_state
mapfile -t noocr_files < "$work/noocr.files"
timed scan_noocr run_scan --archives "${noocr_files[@]}"

# The images, one scan per image format: together they are the OCR run, and each gives that
# format's figures, so no image is read by OCR twice.
secs_scan_ocr=0 cpu_scan_ocr=0
: > "$results/scan_ocr.out"
ocr_runs=()
for list in "$work"/*.list; do
    fmt="$(basename "$list" .list)"
    is_image "$fmt" || continue
    scan_format "$fmt" --images
    cat "$results/$last_var.out" >> "$results/scan_ocr.out"
    ocr_runs+=("$results/$last_var.rss.json")
    s_var="secs_$last_var" c_var="cpu_$last_var"
    secs_scan_ocr=$(awk -v a="$secs_scan_ocr" -v b="${!s_var}" 'BEGIN {printf "%.3f", a + b}')
    cpu_scan_ocr=$(awk -v a="$cpu_scan_ocr" -v b="${!c_var}" 'BEGIN {printf "%.2f", a + b}')
done
# Image-only PDFs: documents whose pages need OCR; scored with the rest, timed on their own.
secs_scan_scanned=0 cpu_scan_scanned=0 n_scanned=0 scanned_bytes=0
if [ -s "$work/pdf-image.list" ]; then
    scan_format pdf-image --archives
    cat "$results/$last_var.out" >> "$results/scan_ocr.out"
    s_var="secs_$last_var" c_var="cpu_$last_var"
    secs_scan_scanned="${!s_var}" cpu_scan_scanned="${!c_var}" scanned_run="$last_var"
    n_scanned=$(wc -l < "$work/pdf-image.list")
    scanned_bytes=$(xargs -d '\n' stat -c %s < "$work/pdf-image.list" | awk '{s += $1} END {print s + 0}')
fi
"$python" -c '
import json, sys
peak = {}
for path in sys.argv[2:]:
    for name, kb in json.load(open(path)).items():
        peak[name] = max(peak.get(name, 0), kb)
json.dump(peak, open(sys.argv[1], "w"))
' "$results/scan_ocr.rss.json" "${ocr_runs[@]}"

naive=("$python" "$here/naive_pipeline.py" --patterns "$results/rg-patterns.txt" --keys-from "$pattern_source")
timed naive_noocr "${naive[@]}" --no-ocr --files "$work/noocr.files" --jobs "$naive_jobs" \
    --times "$results/naive_noocr.times.json" "$corpus"
# Tesseract alone on the same images, one at a time like the scanner's single image worker.
timed tesseract "${naive[@]}" --images-only --jobs 1 --times "$results/tesseract.times.json" "$corpus"

for name in scan_noocr naive_noocr tesseract; do
    rc_var="rc_$name"
    [ "${!rc_var}" -eq 0 ] || echo "warning: $name exited with ${!rc_var} (see $results/$name.err)" >&2
done

# Per format: one scan of each other format's files, for the scanner's CPU time per format.
if [ "$per_format" -eq 1 ]; then
    for list in "$work"/*.list; do
        fmt="$(basename "$list" .list)"
        is_image "$fmt" || [ "$fmt" = pdf-image ] || scan_format "$fmt" --archives
    done
fi

# --- figures ------------------------------------------------------------------------------------
naive_wall=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["wall"])' "$results/naive_noocr.times.json")
ratio_noocr=$(awk -v n="$secs_naive_noocr" -v s="$secs_scan_noocr" 'BEGIN {if (s > 0) printf "%.2f", n / s; else print "inf"}')
ratio_ocr=$(awk -v t="$secs_tesseract" -v s="$secs_scan_ocr" 'BEGIN {if (t > 0) printf "%.2f", s / t; else print "-"}')
verdict() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {if (v == "-" || v == "inf") {print "n/a"; exit}
    ok = (op == ">=") ? v >= g : v <= g; print ok ? "PASS" : "FAIL"}'; }

report() { # report LABEL SECONDS FILES BYTES CPU RSS_CLIENT RSS_HELPER
    printf '%-40s %8s s %8s files/s %7s MiB/s  cpu %8s s  rss %7s / %7s MiB\n' "$1" "$2" "$(rate "$3" "$2")" \
        "$(rate "$(awk -v b="$4" 'BEGIN {print b / 1048576}')" "$2")" "$5" "$6" "$7"
}

{
    echo
    printf '%-40s %10s %16s %13s  %14s  %s\n' "run" "wall" "" "" "user+sys" "peak RSS client / helper"
    report "veltrana-scan, no OCR" "$secs_scan_noocr" "$n_noocr" "$noocr_bytes" "$cpu_scan_noocr" \
        "$(rss_of scan_noocr veltrana-scan)" "$(rss_of scan_noocr kqFilterLink)"
    report "naive pipeline, no OCR (-j$naive_jobs)" "$secs_naive_noocr" "$n_noocr" "$noocr_bytes" "$cpu_naive_noocr" \
        "$(rss_of naive_noocr python3)" "-"
    report "veltrana-scan, images (OCR, by format)" "$secs_scan_ocr" "$n_images" "$images_bytes" "$cpu_scan_ocr" \
        "$(rss_of scan_ocr veltrana-scan)" "$(rss_of scan_ocr kqFilterLink)"
    report "tesseract alone, same images (-j1)" "$secs_tesseract" "$n_images" "$images_bytes" "$cpu_tesseract" \
        "$(rss_of tesseract tesseract)" "-"
    if [ "$n_scanned" -gt 0 ]; then
        report "veltrana-scan, image-only PDFs (OCR)" "$secs_scan_scanned" "$n_scanned" "$scanned_bytes" \
            "$cpu_scan_scanned" "$(rss_of "$scanned_run" veltrana-scan)" "$(rss_of "$scanned_run" kqFilterLink)"
    fi
    echo "(without OCR: the documents and archives, $n_noocr files, $(mib "$noocr_bytes") MiB; images and" \
        "image-only PDFs need OCR;" \
        "naive wall inside the script: ${naive_wall} s)"
    echo
    echo "load average at the start: $load_start"
    echo "naive / veltrana-scan time, corpus without OCR (goal >= 6):  $ratio_noocr  $(verdict "$ratio_noocr" 6 '>=')"
    # A scanner that skips formats it cannot read yet is fast for the wrong reason.
    "$python" -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("{\"summary\""):
        s = json.loads(line)["summary"]
        reasons = s.get("notFullyScannedReasons") or {}
        if reasons:
            print("  note: the scanner did not read every file fully (" + ", ".join(
                f"{k}: {v}" for k, v in sorted(reasons.items())) + "); the ratio holds only once it reads them all")
' "$results/scan_noocr.out"
    echo "veltrana-scan / tesseract alone time on the images (goal <= 1.10): $ratio_ocr  $(verdict "$ratio_ocr" 1.10 '<=')"
    echo
    echo "CPU seconds (user+sys) and wall seconds per format:"
    "$python" - "$results" << 'EOF'
import json, os, sys
results = sys.argv[1]
naive = json.load(open(os.path.join(results, "naive_noocr.times.json")))["by_format"]
tess = json.load(open(os.path.join(results, "tesseract.times.json")))["by_format"]
scan = {}
path = os.path.join(results, "per-format.tsv")
if os.path.exists(path):
    for line in open(path):
        fmt, cpu, wall = line.rstrip("\n").split("\t")
        scan[fmt] = (float(cpu), float(wall))
ext_to_fmt = {"tif": "tiff"}
print(f"  {'format':10} {'files':>6} {'MiB':>8} {'scan cpu':>9} {'scan wall':>9} {'naive cpu':>9} {'naive wall':>10}")
formats = sorted(set(naive) | set(scan) | set(tess))
for fmt in formats:
    n = tess.get(fmt) if fmt in tess and tess[fmt]["files"] else naive.get(fmt, {})
    s = scan.get(ext_to_fmt.get(fmt, fmt))
    files = n.get("files", 0)
    mib = n.get("bytes", 0) / 1048576
    sc = f"{s[0]:9.2f} {s[1]:9.2f}" if s else f"{'-':>9} {'-':>9}"
    print(f"  {fmt:10} {files:6d} {mib:8.1f} {sc} {n.get('cpu', 0):9.2f} {n.get('wall', 0):10.2f}")
print("  (scan: one veltrana-scan run per format, CPU of the scanner and its helpers; naive: CPU of each")
print("   file's tool pipeline, wall summed over files, by extension, so image-only PDFs count as pdf;")
print("   images: tesseract alone)")
EOF
    echo
    "$python" "$here/score_office.py" --manifest "$manifest" --corpus "$corpus" --label "veltrana-scan" \
        --results "$results/scan_noocr.out" --results "$results/scan_ocr.out" --json "$results/score-scan.json"
    echo
    "$python" "$here/score_office.py" --manifest "$manifest" --corpus "$corpus" --label "naive pipeline" \
        --results "$results/naive_noocr.out" --results "$results/tesseract.out" --json "$results/score-naive.json"
    echo
    echo "scanner summaries: $(grep -h '"summary"' "$results/scan_noocr.out" "$results/scan_ocr.out" | tr '\n' ' ')"
} | tee "$results/summary.txt"
