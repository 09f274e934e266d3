#!/usr/bin/env bash
# scripts/lint on a small repository of the test's own, with the project's .clang-format: it passes
# a tidy tree and fails, naming the file, on a C++ file laid out otherwise (committed or new) and
# on a shell script with a warning (known by its extension or, without one, by its first line);
# what git ignores is left alone.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    printf 'FAIL: %b\n' "$*" >&2
    failures=$((failures + 1))
}

tidy_cpp='// Adds two numbers.
int add(int a, int b) { return a + b; }
'
untidy_cpp='// Adds two numbers.
int add(int a, int b)
{
  return a+b;
}
'
tidy_script='#!/usr/bin/env bash
# Greets.
name=world
echo "hello $name"
'
# SC2034: a variable set and never read.
warned_script='#!/usr/bin/env bash
# Greets.
unused=1
echo hello
'

# A fresh repository holding the lint, its package list and the style, with one tidy C++ file and
# one tidy script committed.
make_repository() {
    local repo=$scratch/repo
    rm -rf "$repo"
    mkdir -p "$repo/scripts/packages" "$repo/src"
    cp "$root/scripts/lint" "$root/scripts/install-deps" "$repo/scripts/"
    cp "$root/scripts/packages/lint.list" "$repo/scripts/packages/"
    cp "$root/.clang-format" "$repo/"
    printf '%s' "$tidy_cpp" >"$repo/src/add.cpp"
    printf '%s' "$tidy_script" >"$repo/scripts/greet.sh"
    printf 'ignored/\n' >"$repo/.gitignore"
    git -C "$repo" init -q
    git -C "$repo" add -A
    git -C "$repo" -c user.name=test -c user.email=test@example.org commit -q -m "the tree"
    echo "$repo"
}

# Case: what the tree gets on top of the tidy one, the status wanted, a text the output must hold.
cases=(
    "nothing|0|-- shellcheck: 3 shell scripts"
    "committed-untidy-cpp|1|src/add.cpp"
    "new-untidy-cpp|1|src/new.cpp"
    "warned-sh|1|scripts/greet.sh"
    "warned-script-without-extension|1|scripts/greet"
    "ignored-untidy-cpp|0|-- clang-format: 1 C++ files"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name wanted_status wanted_text <<<"$entry"
    repo=$(make_repository)
    case $name in
        committed-untidy-cpp)
            printf '%s' "$untidy_cpp" >"$repo/src/add.cpp"
            git -C "$repo" -c user.name=test -c user.email=test@example.org commit -qam "untidy"
            ;;
        new-untidy-cpp) printf '%s' "$untidy_cpp" >"$repo/src/new.cpp" ;;
        warned-sh) printf '%s' "$warned_script" >"$repo/scripts/greet.sh" ;;
        warned-script-without-extension)
            printf '%s' "$warned_script" >"$repo/scripts/greet"
            chmod +x "$repo/scripts/greet"
            ;;
        ignored-untidy-cpp)
            mkdir -p "$repo/ignored"
            printf '%s' "$untidy_cpp" >"$repo/ignored/untidy.cpp"
            ;;
    esac
    status=0
    output=$("$repo/scripts/lint" 2>&1 </dev/null) || status=$?
    if [[ $status -ne $wanted_status ]]; then
        fail "$name: status $status, not $wanted_status; the lint said:\n$output"
    elif ! grep -qF -- "$wanted_text" <<<"$output"; then
        fail "$name: no \"$wanted_text\" in:\n$output"
    fi
done

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "lint: ${#cases[@]} cases passed"
