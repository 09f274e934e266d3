#!/usr/bin/env bash
# scripts/lint on a small repository of the test's own, with the project's .clang-format: it passes
# a tidy tree and fails, naming the file, on a C++ file laid out otherwise (committed or new), on a
# shell script with a warning and on a Python file with an unused import (each known by its
# extension or, without one, by its first line); what git ignores is left alone. The same holds in
# the tree without git, unpacked from an archive or on a machine where git is missing, with what
# .gitignore names left alone all the same; and a tree with no C++ file, or no Python file, to
# check fails.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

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
tidy_python='#!/usr/bin/env python3
"""Greets."""
import sys

print("hello", file=sys.stderr)
'
flaked_python='#!/usr/bin/env python3
"""Greets."""
import os
import sys

print("hello", file=sys.stderr)
'

# A fresh repository holding the lint, its package list and the style, with one tidy C++ file, one
# tidy shell script and one tidy Python file committed.
make_repository() {
    local repo=$scratch/repo
    rm -rf "$repo"
    mkdir -p "$repo/scripts/packages" "$repo/src"
    cp "$root/scripts/lint" "$root/scripts/install-deps" "$root/scripts/progress.bash" "$repo/scripts/"
    cp "$root/scripts/packages/lint.list" "$repo/scripts/packages/"
    cp "$root/.clang-format" "$repo/"
    printf '%s' "$tidy_cpp" >"$repo/src/add.cpp"
    printf '%s' "$tidy_script" >"$repo/scripts/greet.sh"
    printf '%s' "$tidy_python" >"$repo/src/greet.py"
    printf 'ignored/\n/build*/\n' >"$repo/.gitignore"
    git -C "$repo" init -q
    git -C "$repo" add -A
    git -C "$repo" -c user.name=test -c user.email=test@example.org commit -q -m "the tree"
    echo "$repo"
}

# PATH as it is, but with no git on it.
without_git=$scratch/without-git
mkdir -p "$without_git"
IFS=: read -ra path_folders <<<"$PATH"
for folder in "${path_folders[@]}"; do
    for tool in "$folder"/*; do
        name=${tool##*/}
        [[ $name == git* || -e "$without_git/$name" || ! -x $tool ]] || ln -s "$tool" "$without_git/$name"
    done
done

# Case: what the tree gets on top of the tidy one, where git is (with: in the tree and on PATH;
# unpacked: the tree has no .git; missing: git is not on PATH), the status wanted, a text the
# output must hold.
cases=(
    "nothing|with|0|-- pyflakes: 1 Python files"
    "committed-untidy-cpp|with|1|src/add.cpp"
    "new-untidy-cpp|with|1|src/new.cpp"
    "warned-sh|with|1|scripts/greet.sh"
    "warned-script-without-extension|with|1|scripts/greet"
    "flaked-py|with|1|src/greet.py:3:1: 'os' imported but unused"
    "flaked-python-without-extension|with|1|scripts/hello:3:1: 'os' imported but unused"
    "ignored-untidy-cpp|with|0|-- clang-format: 1 C++ files"
    "no-cpp|with|1|lint: found 0 C++ files, 4 shell scripts and 1 Python files"
    "no-py|with|1|lint: found 1 C++ files, 4 shell scripts and 0 Python files"
    "nothing|unpacked|0|-- shellcheck: 4 shell scripts"
    "committed-untidy-cpp|unpacked|1|src/add.cpp"
    "warned-script-without-extension|unpacked|1|scripts/greet"
    "flaked-python-without-extension|unpacked|1|scripts/hello:3:1: 'os' imported but unused"
    "ignored-untidy-cpp|unpacked|0|-- pyflakes: 1 Python files"
    "no-py|unpacked|1|lint: found 1 C++ files, 4 shell scripts and 0 Python files"
    "nothing|missing|0|-- shellcheck: 4 shell scripts"
    "new-untidy-cpp|missing|1|src/new.cpp"
    "flaked-py|missing|1|src/greet.py:3:1: 'os' imported but unused"
    "ignored-untidy-cpp|missing|0|-- clang-format: 1 C++ files"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name git wanted_status wanted_text <<<"$entry"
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
        flaked-py) printf '%s' "$flaked_python" >"$repo/src/greet.py" ;;
        flaked-python-without-extension)
            printf '%s' "$flaked_python" >"$repo/scripts/hello"
            chmod +x "$repo/scripts/hello"
            ;;
        ignored-untidy-cpp)
            # A build folder at the top is ignored; one of the same name deeper down is not.
            mkdir -p "$repo/ignored" "$repo/build-release" "$repo/src/build-parts"
            printf '%s' "$untidy_cpp" >"$repo/ignored/untidy.cpp"
            printf '%s' "$untidy_cpp" >"$repo/build-release/untidy.cpp"
            printf '%s' "$flaked_python" >"$repo/ignored/flaked.py"
            printf '%s' "$tidy_cpp" >"$repo/src/build-parts/also.cpp"
            rm "$repo/src/add.cpp"
            ;;
        no-cpp) rm "$repo/src/add.cpp" ;;
        no-py) rm "$repo/src/greet.py" ;;
    esac
    search_path=$PATH
    case $git in
        unpacked) rm -rf "$repo/.git" ;;
        missing) search_path=$without_git ;;
    esac
    status=0
    output=$(PATH=$search_path "$repo/scripts/lint" 2>&1 </dev/null) || status=$?
    if ! expect_status "$name ($git git)" "$status" "$wanted_status" "$output"; then
        continue
    elif ! grep -qF -- "$wanted_text" <<<"$output"; then
        fail "$name ($git git): no \"$wanted_text\" in:\n$output"
    elif grep -q "command not found" <<<"$output"; then
        fail "$name ($git git): a command was missing:\n$output"
    fi
done

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "lint: ${#cases[@]} cases passed"
