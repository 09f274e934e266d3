# The time every package stamps on its files: SOURCE_DATE_EPOCH when it is set, otherwise the
# last commit's; outside a git checkout of its own (an unpacked source tarball), the time the
# tarball recorded in packaging/source-date-epoch, or without that the date of the changelog's
# top entry. Sourced by the package commands, which export it for the tools they run (CPack, the
# zips), and which set root to the repository. Also gives them dovrane_git_checkout. Sourced, not
# run.
# shellcheck shell=bash
: "${root:?}"

# Whether the repository is a git checkout of its own: not merely a folder inside some other
# checkout, whose commits and files are not the game's.
dovrane_git_checkout() {
    local top
    top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) && [[ "$top" == "$(cd "$root" && pwd -P)" ]]
}

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    if dovrane_git_checkout && SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
        :
    elif [[ -f "$root/packaging/source-date-epoch" ]]; then
        SOURCE_DATE_EPOCH=$(<"$root/packaging/source-date-epoch")
        if [[ ! "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]]; then
            echo "$root/packaging/source-date-epoch holds no time in seconds" >&2
            exit 1
        fi
    else
        SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
    fi
fi
export SOURCE_DATE_EPOCH
