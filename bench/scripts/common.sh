# Sourced by the benchmark scripts. bench_setup NAME GIVEN CANDIDATE...
# sets ORVIK to the program GIVEN (or the first CANDIDATE built), made
# absolute, and `work` to a new working folder, removed at the end unless
# KEEP=1.
bench_setup() {
  local name=$1 given=$2
  shift 2
  ORVIK=$given
  if [ -z "$ORVIK" ]; then
    for c in "$@"; do
      [ -x "$c" ] && ORVIK=$c && break
    done
  fi
  [ -x "${ORVIK:-}" ] || { echo "$name: build orvik first (make release)" >&2; exit 1; }
  ORVIK=$(realpath "$ORVIK")
  work=$(mktemp -d)
  [ -z "${KEEP:-}" ] || echo "working in $work"
  [ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
}
