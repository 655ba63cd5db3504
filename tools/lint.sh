#!/usr/bin/env bash
# The code's form and names. With --format: clang-format over every C and C++ file
# in the tree, which must already be formatted. With a build folder: clang-tidy's
# checks (.clang-tidy: the faults it finds, and the naming style) over each of our
# sources in that build's compile database whose path matches PATTERN (default: all
# of them), LINT_JOBS at a time (default: one per core). With --shell: no shell script that sets pipefail pipes
# into a reader that may stop before the writer is done (grep -q, grep -m, head),
# since the writer then dies of SIGPIPE now and then and the pipeline fails by chance;
# read from a here-string or a variable instead. --shell FILE... checks just those.
# Usage: tools/lint.sh --format | tools/lint.sh --shell [FILE...] | tools/lint.sh BUILD_DIR [PATTERN]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = --format ]; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
  clang-format --dry-run --Werror "${files[@]}"
  echo "lint: ${#files[@]} files formatted"
  exit 0
fi

if [ "${1:-}" = --shell ]; then
  shift
  if [ $# -gt 0 ]; then
    files=("$@")
  else
    mapfile -t files < <(git ls-files '*.sh' .ci/run)
  fi
  early_reader='\|[[:space:]]*(head([[:space:]]|$)|grep[[:space:]]([^|]*[[:space:]])?-[[:alnum:]]*[qm])'
  found=0
  for f in "${files[@]}"; do
    grep -q 'pipefail' "$f" || continue
    if grep -nE "$early_reader" "$f" | sed "s|^|$f:|" | grep .; then found=1; fi
  done
  if [ $found -ne 0 ]; then
    echo "lint: the pipes above end in a reader that may stop early, under pipefail" >&2
    exit 1
  fi
  echo "lint: ${#files[@]} shell scripts pipe safely"
  exit 0
fi

build=${1:?usage: tools/lint.sh --format | tools/lint.sh --shell [FILE...] | tools/lint.sh BUILD_DIR [PATTERN]}
pattern=${2:-.}
database=$build/compile_commands.json
[ -f "$database" ] || { echo "lint: no $database; configure the build first" >&2; exit 1; }
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" \
  | grep "^$root/\(game\|shell\|devices\|tools\|tests\|bench\)/" | grep -e "$pattern" | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no sources in $build match $pattern" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Each file on its own; clang-tidy's count of the warnings it left out is noise.
if printf '%s\n' "${files[@]}" | xargs -P "${LINT_JOBS:-$(nproc)}" -n 1 clang-tidy -p "$build" \
  --quiet >>"$log" 2>&1; then
  echo "lint: clang-tidy clean on ${#files[@]} files of $build"
else
  grep -v ' generated\.$' "$log" >&2 || true
  echo "lint: clang-tidy found the above in $build" >&2
  exit 1
fi
