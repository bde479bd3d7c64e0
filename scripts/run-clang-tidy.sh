#!/usr/bin/env bash
# Runs clang-tidy-14 with the project's .clang-tidy over every C++ source file of the project that
# a build tree compiles (libs, apps, modules, tests, fuzz, bench; not the generated moc and autogen
# files), one file per job, and fails when any file reports an error: a check in WarningsAsErrors, or a
# file that does not compile. Each error is printed once, however many files include its header;
# warnings of the other checks are only counted unless VLT_TIDY_WARNINGS=1.
#
#   scripts/run-clang-tidy.sh [BUILD_DIR]    (default build/ci; it needs that tree's
#                                             compile_commands.json and moc output, so run it
#                                             after the tree is built)
# VLT_TIDY_JOBS sets the number of parallel jobs (default: nproc). VLT_TIDY_ERRORS_ONLY=1 runs only
# the checks whose findings are errors (about a fifth faster; what CI runs), so warnings are then
# neither shown nor counted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=$(cd "${1:-build/ci}" && pwd)
jobs=${VLT_TIDY_JOBS:-$(nproc)}
# Appended to the configuration's checks: switches off the groups that only ever warn.
extra=
if [ "${VLT_TIDY_ERRORS_ONLY:-0}" = 1 ]; then
    extra=--checks=-misc-*,-modernize-*,-portability-*,-readability-*,-cppcoreguidelines-*,cppcoreguidelines-slicing,cppcoreguidelines-virtual-class-destructor
fi

if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: configure and build that tree first" >&2
    exit 2
fi

mapfile -t files < <(
    python3 - "$build/compile_commands.json" "$top" <<'EOF'
import json, os, re, sys
database, top = sys.argv[1], sys.argv[2]
ours = re.compile(r'(libs|apps|modules|tests|fuzz|bench)/.*\.cpp')
files = set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    relative = os.path.relpath(path, top)
    if ours.fullmatch(relative) and '_autogen/' not in relative:
        files.add(path)
print('\n'.join(sorted(files)))
EOF
)
if [ "${#files[@]}" -eq 0 ]; then
    echo "no project source file in $build/compile_commands.json" >&2
    exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "clang-tidy-14 on ${#files[@]} files, $jobs at a time"
start=$SECONDS
# Each file writes a log of its own, so that parallel jobs do not interleave; a file that fails
# leaves a .failed mark beside its log.
# shellcheck disable=SC2016 # the inner script expands its own arguments
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
    log="$2/$(printf %s "$1" | tr / _).log"
    clang-tidy-14 -p "$3" --quiet ${4:+"$4"} "$1" >"$log" 2>&1 || touch "$log.failed"
' sh {} "$logs" "$build" "$extra"

python3 - "$logs" "$top" "${VLT_TIDY_WARNINGS:-0}" "$((SECONDS - start))" <<'EOF'
import glob, os, re, sys
logs, top, show_warnings, seconds = sys.argv[1], sys.argv[2] + '/', sys.argv[3] == '1', sys.argv[4]
head = re.compile(r'^\S.*:\d+:\d+: (warning|error|note): ')
errors, warnings = {}, {}
failed = []
for log in sorted(glob.glob(os.path.join(logs, '*.log'))):
    # A diagnostic is its first line and what follows up to the next one that is not a note.
    blocks, current = [], None
    for line in open(log, errors='replace').read().replace(top, '').splitlines():
        match = head.match(line)
        if match and match.group(1) != 'note':
            current = [match.group(1), line]
            blocks.append(current)
        elif current is not None:
            current.append(line)
    for kind, first, *rest in blocks:
        (errors if kind == 'error' else warnings).setdefault(first, '\n'.join([first] + rest))
    if os.path.exists(log + '.failed'):
        failed.append(log)
for text in warnings.values() if show_warnings else ():
    print(text)
for text in errors.values():
    print(text)
for log in failed:
    # A file that failed without an error of its own (a crash, a missing file): its log's end.
    text = open(log, errors='replace').read()
    if ': error: ' not in text:
        print(os.path.basename(log)[:-4].replace('_', '/') + ' failed:\n' + '\n'.join(text.splitlines()[-20:]))
print(f'clang-tidy: {seconds} s; {len(errors)} errors, {len(warnings)} warnings; {len(failed)} files failed')
sys.exit(1 if failed or errors else 0)
EOF
