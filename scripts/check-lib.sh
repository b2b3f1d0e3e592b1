# Shared by the check scripts (sourced): a scratch folder removed on exit, and the lines
# that report a check.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stops the check with a line that says what was wrong.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }
