# Checks the end-to-end scripts share, after lib/tmux.sh (whose `fail` they report through).

# expect STATUS COMMAND...: runs the command, keeps its output in out and err.
expect() {
    local want="$1"
    shift
    "$@" >out 2>err
    local got=$?
    [ "$got" = "$want" ] || fail "status $got, not $want: $* (stderr: $(cat err))"
}
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
holds() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', not '$2'"; }
