# The time every package stamps on its files: SOURCE_DATE_EPOCH when it is set, otherwise the
# last commit's, or without git the date of the changelog's top entry. Sourced by the package
# commands, which export it for the tools they run (CPack, the zips), and which set root to the
# repository. Sourced, not run.
# shellcheck shell=bash
: "${root:?}"
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
