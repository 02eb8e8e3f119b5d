#!/usr/bin/env bash
# Usage: app/manual_test.sh PAGE
#
# Checks the manual page with mandoc's linter, warnings included, then that it
# renders with its name line, each of its sections and its script example.
set -euo pipefail
page=$1

if ! command -v mandoc >/dev/null; then
  echo "manual_test: mandoc, the manual page checker, is missing: install Debian's mandoc (tools/install-deps.sh does)" >&2
  exit 1
fi

if ! lint=$(mandoc -T lint -W warning "$page" 2>&1) || [[ -n $lint ]]; then
  echo "manual_test: mandoc -T lint -W warning $page:" >&2
  echo "$lint" >&2
  exit 1
fi

# The script example's output is the two prompts, as the program's header
# gives them, the blank that ends them dropped as the page renders it.
prompt() {
  sed -n "s/^inline constexpr std::string_view $1 = \"\(.*\)\";\$/\1/p" \
    "$(dirname "$0")/coordinate_entry.hpp"
}
prompts="$(prompt kPromptX)$(prompt kPromptY)"
prompts=${prompts%"${prompts##*[! ]}"}

text=$(mandoc -T ascii "$page" | col -bx | sed 's/^ *//')
expected=(
  "NAME" "point - ask for a point in the Cartesian plane"
  "SYNOPSIS" "DESCRIPTION" "EXIT STATUS" "EXAMPLES" "SEE ALSO"
  "$prompts"
)
for line in "${expected[@]}"; do
  if ! grep -qxF -- "$line" <<<"$text"; then
    echo "manual_test: the rendered page has no line '$line':" >&2
    echo "$text" >&2
    exit 1
  fi
done
