#!/usr/bin/env bash
# Usage: lint.sh format|tidy|links|shell|python|map BUILD_DIR
# format: fails unless every C++ file is as clang-format lays it out.
# tidy: fails on any clang-tidy finding, with the compile commands of BUILD_DIR.
# links: fails unless every relative link in the Markdown files leads to a
# file or folder of the tree.
# shell: fails on anything shellcheck says of the shell scripts and of the
# files they source (those with a `# shellcheck shell=` line), at its
# default level, and on a pipe into grep -q, grep -m or head. python: fails
# on anything pyflakes says of the Python files, run by $PYTHON (python3
# by default). map: fails unless CONTRIBUTING.md names every test file of
# the tree, by its path.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
build_dir=$2

cpp_files() {
  mapfile -t files < <(find geometry benchmark app package -name '*.cpp' -o -name '*.hpp' | sort)
  [[ ${#files[@]} -gt 0 ]] || { echo "lint: no C++ files found" >&2; exit 1; }
}

case "$mode" in
  format)
    cpp_files
    clang-format --dry-run -Werror "${files[@]}"
    echo "lint: ${#files[@]} files formatted"
    ;;
  tidy)
    # Headers are checked through the files that include them; the module's
    # consumers import modules that only their own build makes.
    cpp_files
    sources=()
    for f in "${files[@]}"; do [[ $f == *.cpp && $f != package/module/* ]] && sources+=("$f"); done
    printf '%s\n' "${sources[@]}" |
      xargs -P "$(nproc)" -n 1 clang-tidy -p "$build_dir" --quiet
    echo "lint: ${#sources[@]} sources clang-tidy clean"
    ;;
  links)
    git ls-files -z --cached --others --exclude-standard '*.md' | python3 tools/markdown_links.py
    ;;
  shell)
    # Scripts by their #! line, and the files they source by the shell
    # that shellcheck is told they are written for.
    mapfile -t scripts < <(git ls-files --cached --others --exclude-standard |
      while read -r f; do
        [[ -f $f ]] || continue
        if grep -qE '^#!.*\b(ba|da)?sh\b' <<<"$(head -n 1 "$f")" ||
           grep -qE '^# shellcheck shell=(ba|da)?sh\b' <<<"$(head -n 20 "$f")"; then
          echo "$f"
        fi
      done)
    shellcheck "${scripts[@]}"
    # Under pipefail, a reader that stops early (grep -q, head) fails its
    # writer when the writer is still writing: a verdict that depends on
    # timing. Read a producer's output whole instead.
    if early=$(grep -nE '\|[[:space:]]*(head|grep[[:space:]]+-[a-zA-Z]*[qm])\b' "${scripts[@]}"); then
      echo "lint: a pipe into a reader that stops early, which pipefail makes fail by timing:" >&2
      echo "$early" >&2
      exit 1
    fi
    echo "lint: ${#scripts[@]} shell scripts shellcheck clean"
    ;;
  python)
    mapfile -t modules < <(git ls-files --cached --others --exclude-standard '*.py')
    "${PYTHON:-python3}" -m pyflakes "${modules[@]}"
    echo "lint: ${#modules[@]} Python files pyflakes clean"
    ;;
  map)
    mapfile -t tests < <(git ls-files --cached --others --exclude-standard |
      grep -E '(_test\.(py|cpp|sh|cmake)|_fuzzer\.cpp)$')
    missing=()
    for f in "${tests[@]}"; do
      grep -qF "\`$f\`" CONTRIBUTING.md || missing+=("$f")
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
      echo "lint: CONTRIBUTING.md's table of tests does not name: ${missing[*]}" >&2
      exit 1
    fi
    echo "lint: CONTRIBUTING.md names all ${#tests[@]} test files"
    ;;
  *)
    echo "usage: $0 format|tidy|links|shell|python|map BUILD_DIR" >&2
    exit 2
    ;;
esac
