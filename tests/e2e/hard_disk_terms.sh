#!/usr/bin/env bash
# hard_disk_kills.sh with SIGTERM: 100 runs into the hard-disk images ended by SIGTERM at a
# random moment of the copy run, after each of which fsck.fat -n has nothing at all to report
# and no temporary file is left.
# Usage: hard_disk_terms.sh BUILD_DIR
exec bash "$(dirname "$0")/hard_disk_kills.sh" "${1:?usage: hard_disk_terms.sh BUILD_DIR}" TERM
