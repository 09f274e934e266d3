# Sourced by the stages that need root for a step (installing a .deb, mounts, binfmt_misc):
# sets the array as_root to run such a step as root, through sudo when not root already.
# Usage: require_root STAGE WHAT-NEEDS-IT
require_root() {
    as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "$1: $2 takes root; run this as root or install sudo" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
}
