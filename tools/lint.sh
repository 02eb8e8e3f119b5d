#!/usr/bin/env bash
# Usage: lint.sh format|tidy|links BUILD_DIR
# format: fails unless every C++ file is as clang-format lays it out.
# tidy: fails on any clang-tidy finding, with the compile commands of BUILD_DIR.
# links: fails unless every relative link in the Markdown files leads to a
# file or folder of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
build_dir=$2

mapfile -t files < <(find geometry app package bench -name '*.cpp' -o -name '*.hpp' | sort)
[[ ${#files[@]} -gt 0 ]] || { echo "lint: no C++ files found" >&2; exit 1; }

case "$mode" in
  format)
    clang-format --dry-run -Werror "${files[@]}"
    echo "lint: ${#files[@]} files formatted"
    ;;
  tidy)
    # Headers are checked through the files that include them.
    sources=()
    for f in "${files[@]}"; do [[ $f == *.cpp ]] && sources+=("$f"); done
    printf '%s\n' "${sources[@]}" |
      xargs -P "$(nproc)" -n 1 clang-tidy -p "$build_dir" --quiet
    echo "lint: ${#sources[@]} sources clang-tidy clean"
    ;;
  links)
    git ls-files -z --cached --others --exclude-standard '*.md' | python3 -c '
import os, re, sys
names = [n for n in sys.stdin.read().split("\0") if n]
broken = []
for name in names:
    with open(name, encoding="utf-8") as f:
        text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        path = target.split("#")[0]
        if not path or re.match(r"^[a-z]+:", path):
            continue
        if not os.path.exists(os.path.join(os.path.dirname(name), path)):
            broken.append(f"{name}: {target}")
print("\n".join(broken) or f"lint: the links of {len(names)} Markdown files resolve")
sys.exit(1 if broken else 0)'
    ;;
  *)
    echo "usage: $0 format|tidy|links BUILD_DIR" >&2
    exit 2
    ;;
esac
