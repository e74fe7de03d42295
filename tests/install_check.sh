#!/bin/sh
# install_check.sh CMAKE BUILD_DIR GROFF MAN: installs the build into a temporary prefix, then
# runs the installed korvexa without a word (its usage text, status 2) and with --version, and
# renders the installed manual page with groff (no warning allowed) and with man.
set -u
cmake=$1 build=$2 groff=$3 man=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_check: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
program=$work/prefix/bin/korvexa
page=$work/prefix/share/man/man1/korvexa.1
[ -x "$program" ] || fail "no program at bin/korvexa"
[ -f "$page" ] || fail "no manual page at share/man/man1/korvexa.1"

mkdir "$work/run"
(cd "$work/run" && exec "$program" </dev/null >"$work/usage.txt" 2>&1)
[ $? = 2 ] || fail "korvexa without a word did not exit with status 2"
grep -q 'Usage: korvexa sourcefile.asc <enter>' "$work/usage.txt" ||
    { cat "$work/usage.txt" >&2; fail "no usage text from the installed korvexa"; }
[ "$("$program" --version)" = "korvexa 2.0" ] || fail "korvexa --version is not 'korvexa 2.0'"

"$groff" -man -ww -z "$page" >"$work/groff.log" 2>&1 || fail "groff failed on the manual page"
[ ! -s "$work/groff.log" ] || { cat "$work/groff.log" >&2; fail "groff warns about the page"; }
MANWIDTH=80 "$man" -l "$page" >"$work/page.txt" 2>"$work/man.log" || fail "man -l failed"
[ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; fail "man -l printed messages"; }
for heading in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT 'EXIT STATUS' CAVEATS; do
    grep -q "^$heading\$" "$work/page.txt" || fail "the rendered page has no $heading section"
done
echo "install_check: bin/korvexa runs and share/man/man1/korvexa.1 renders cleanly"
