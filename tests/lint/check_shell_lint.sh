#!/usr/bin/env bash
# The shell linter finds each pipe into an early reader in a fixture, and only those:
# lines 3, 4 and 6 stop early; 7 reads a here-string and 8 reads all its input.
# Usage: check_shell_lint.sh FIXTURE
set -uo pipefail
fixture=$1
report=$("$(dirname "$0")/../../tools/lint.sh" --shell "$fixture" 2>&1)
status=$?
[ $status -eq 1 ] || { echo "FAIL: the linter ended with $status on the fixture"; exit 1; }
lines=$(sed -n "s|^$fixture:\([0-9]*\):.*|\1|p" <<<"$report" | tr '\n' ' ')
[ "$lines" = "3 4 6 " ] || { echo "FAIL: the linter named lines '$lines'"; echo "$report"; exit 1; }
echo "shell lint ok: it names lines $lines"
