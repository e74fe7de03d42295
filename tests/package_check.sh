#!/bin/sh
# package_check.sh CPACK BUILD_DIR SOURCE_DIR VERSION KIND [ARCH]: makes the build's Debian
# package with cpack and checks its control fields and files, installs it with dpkg, runs the
# installed korvexa on the packaged sample and renders its manual page, then removes it and checks
# that nothing is left. Skipped (77) for a sanitizer build (KIND sanitize), without root or dpkg,
# and where a korvexa is installed already: a user's copy is never replaced or removed. ARCH,
# the Debian architecture of a cross build, defaults to the machine's; such a package is
# checked, then the test skips, since it cannot be installed here.
set -u
cpack=$1 build=$2 source=$3 version=$4 kind=$5 arch=${6:-}
skip() { echo "package_check: skipped: $*"; exit 77; }
fail() { echo "package_check: $*" >&2; exit 1; }
show() { cat "$1" >&2; }

[ "$kind" = plain ] || skip "a sanitizer build's program is not installed system-wide"
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "no dpkg on this machine"
status=$(dpkg-query -W -f='${Status}' korvexa 2>/dev/null)
case $status in
'' | *not-installed) ;;
*) skip "a korvexa package is on this machine ($status)" ;;
esac
# dpkg would silently take over files that no package owns, and then remove them.
for path in /usr/bin/korvexa /usr/share/man/man1/korvexa.1 /usr/share/man/man1/korvexa.1.gz \
    /usr/share/doc/korvexa; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || skip "$path is on this machine already"
done

host_arch=$(dpkg --print-architecture)
[ -n "$arch" ] || arch=$host_arch
deb=korvexa_${version}_${arch}.deb
work=$(mktemp -d)
installed=no
cleanup() {
    [ "$installed" = no ] || dpkg -r korvexa >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Everything the package touches, names only: what is there before it must be there after.
snapshot() {
    for dir in /usr/bin /usr/share/man/man1 /usr/share/doc/korvexa; do
        echo "$dir:"
        ls -A "$dir" 2>/dev/null || echo "(absent)"
    done
}
snapshot >"$work/before.txt"

(cd "$work" && exec "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
    >"$work/cpack.log" 2>&1 || { show "$work/cpack.log"; fail "cpack -G DEB failed"; }
package=$work/pkg/$deb
[ -f "$package" ] || { ls "$work/pkg" >&2; fail "cpack made no $deb"; }

# Field, then the value it must have; an empty value is a field that must be absent.
while IFS='|' read -r field want; do
    got=$(dpkg-deb -f "$package" "$field")
    [ "$got" = "$want" ] || fail "$deb: $field is '$got', not '$want'"
done <<FIELDS
Package|korvexa
Version|$version
Architecture|$arch
Section|graphics
Maintainer|The KORVEXA developers <korvexa@example.org>
Homepage|https://korvexa.example.org/
Depends|
Pre-Depends|
FIELDS
dpkg-deb -f "$package" Description | head -n 1 | grep -q 'VRML 1.0' ||
    fail "$deb: the description's summary does not name VRML 1.0"

# Every file with its mode and owner, in the order of its name.
dpkg-deb -c "$package" >"$work/contents.txt" || fail "dpkg-deb -c failed"
awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents.txt" | sort -k 3 >"$work/files.txt"
{
    echo "-rwxr-xr-x root/root ./usr/bin/korvexa"
    echo "-rw-r--r-- root/root ./usr/share/doc/korvexa/copyright"
    for file in README.md examples/MATERIAL.DEF examples/SHIP.ASC examples/SHIP.LST \
        examples/sailcloth.gif; do
        echo "-rw-r--r-- root/root ./usr/share/doc/korvexa/$file"
    done
    echo "-rw-r--r-- root/root ./usr/share/man/man1/korvexa.1.gz"
} | sort -k 3 >"$work/expected.txt"
diff "$work/expected.txt" "$work/files.txt" >&2 || fail "$deb holds other files than expected"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' "$work/contents.txt" \
    >"$work/baddirs.txt"
[ ! -s "$work/baddirs.txt" ] || { show "$work/baddirs.txt"; fail "$deb: directories not 755 root"; }

[ "$arch" = "$host_arch" ] ||
    skip "$deb is sound, but an $arch package does not install on $host_arch"
installed=yes
dpkg -i "$package" >"$work/install.log" 2>&1 || { show "$work/install.log"; fail "dpkg -i failed"; }
[ "$(dpkg-query -W -f='${Status}' korvexa)" = "install ok installed" ] ||
    fail "dpkg does not hold korvexa as installed"

program=/usr/bin/korvexa
[ "$("$program" --version)" = "korvexa $version" ] ||
    fail "$program --version is not 'korvexa $version'"
# No Depends is true only of a program that loads no library; a stripped one has no symbol table.
if command -v readelf >/dev/null; then
    ! readelf -d "$program" | grep -q NEEDED || fail "$program needs shared libraries"
    ! readelf -S "$program" | grep -q '\.symtab' || fail "$program is not stripped"
fi

# The sample as a user would run it: copies of the packaged files, the library beside them.
mkdir "$work/run"
cp /usr/share/doc/korvexa/examples/* "$work/run/" || fail "cannot copy the packaged examples"
(cd "$work/run" && export KORVEXA="$work/run" KORVEXA_NOSPLASH=1 NO_COLOR=1 &&
    exec "$program" ship) \
    </dev/null >"$work/run.txt" 2>&1
rc=$?
[ $rc = 0 ] && grep -q '^Converting succeed\.' "$work/run.txt" ||
    { show "$work/run.txt"; fail "the installed korvexa did not convert the sample (status $rc)"; }
world=$work/run/SHIP.WRL
[ "$(head -n 1 "$world" | tr -d '\r')" = "#VRML V1.0 ascii" ] ||
    fail "SHIP.WRL is no VRML 1.0 world"
# The object list's link and texture and the library's material all reach the world.
grep -q 'RED PLASTIC found' "$work/run.txt" || fail "the packaged MATERIAL.DEF was not read"
grep -q 'ship\.html' "$world" && grep -q 'sailcloth\.gif' "$world" ||
    fail "the packaged SHIP.LST did not reach SHIP.WRL"

# What dpkg holds as the package's files is what the package carries, and the page at its
# package path renders: asked by path, not through man's search, which another korvexa on the
# machine (a source install in /usr/local) would answer first.
dpkg -L korvexa | while read -r path; do [ -d "$path" ] || echo "$path"; done | sort \
    >"$work/listed.txt"
sed -n 's|^\([^ ]* \)\{2\}\.||p' "$work/files.txt" | sort >"$work/carried.txt"
diff "$work/carried.txt" "$work/listed.txt" >&2 || fail "dpkg -L korvexa differs from $deb's files"
cmp -s /usr/share/doc/korvexa/copyright "$source/LICENSE" &&
    grep -q '^Copyright (c) [0-9]* The KORVEXA developers$' /usr/share/doc/korvexa/copyright &&
    grep -q '^MIT License$' /usr/share/doc/korvexa/copyright ||
    fail "/usr/share/doc/korvexa/copyright is not the MIT notice of LICENSE"
page=/usr/share/man/man1/korvexa.1.gz
gzip -dc "$page" | cmp -s - "$source/man/korvexa.1" || fail "$page is not man/korvexa.1"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" 2>&1 | grep -q '^NAME' || fail "man -l $page does not render the page"
fi

dpkg -r korvexa >"$work/remove.log" 2>&1 || { show "$work/remove.log"; fail "dpkg -r failed"; }
installed=no
! dpkg -L korvexa >/dev/null 2>&1 || fail "dpkg still lists files of korvexa after dpkg -r"
sed -n 's|^\([^ ]* \)\{2\}\.||p' "$work/files.txt" | while read -r path; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done || exit 1
snapshot >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >&2 || fail "dpkg -r left the system changed"
echo "package_check: $deb installs, converts the sample, and removes cleanly"
