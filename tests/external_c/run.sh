#!/usr/bin/env bash
# Installs the C library from a build tree into a fresh prefix, checks what
# was installed, and builds the caller programs of this directory against it
# the two ways an outside project would: through the CMake package
# (find_package(tavrel)) and through pkg-config with plain compiler lines.
# Every program runs and must print expected_output.txt exactly.
#
#   tests/external_c/run.sh BUILD_DIR WORK_DIR LIBDIR
#
# CMAKE, CC and CXX name the tools (default cmake, cc, c++); LIBDIR is the
# build's CMAKE_INSTALL_LIBDIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR WORK_DIR LIBDIR}
work=${2:?usage: run.sh BUILD_DIR WORK_DIR LIBDIR}
libdir=${3:?usage: run.sh BUILD_DIR WORK_DIR LIBDIR}
cmake=${CMAKE:-cmake} cc=${CC:-cc} cxx=${CXX:-c++}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

echo "-- the installed tree"
expected_files="include/tavrel.h
$libdir/cmake/tavrel/tavrelConfig.cmake
$libdir/cmake/tavrel/tavrelConfigVersion.cmake
$libdir/cmake/tavrel/tavrelTargets-CONFIG.cmake
$libdir/cmake/tavrel/tavrelTargets.cmake
$libdir/libtavrel.so
$libdir/libtavrel.so.0
$libdir/libtavrel.so.0.1.0
$libdir/pkgconfig/tavrel.pc"
installed_files=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||; s|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' |
    LC_ALL=C sort)
[ "$installed_files" = "$expected_files" ] ||
    fail "installed files differ:$(diff <(echo "$expected_files") <(echo "$installed_files") | sed 's/^/ /')"
[ "$(readlink "$prefix/$libdir/libtavrel.so")" = libtavrel.so.0 ] || fail "libtavrel.so does not link to libtavrel.so.0"
[ "$(readlink "$prefix/$libdir/libtavrel.so.0")" = libtavrel.so.0.1.0 ] || fail "libtavrel.so.0 does not link to libtavrel.so.0.1.0"
readelf -d "$prefix/$libdir/libtavrel.so.0.1.0" | grep -q 'SONAME.*\[libtavrel\.so\.0\]' || fail "SONAME is not libtavrel.so.0"

# run_caller PROGRAM: runs it and compares its output with the expected text;
# the program must also link libtavrel by its SONAME.
run_caller() {
    local program=$1 output
    readelf -d "$program" | grep -q 'NEEDED.*\[libtavrel\.so\.0\]' || fail "$program does not need libtavrel.so.0"
    output=$("$program") || fail "$program exited with status $?"
    diff -u "$here/expected_output.txt" <(echo "$output") || fail "$program printed other lines"
    echo "   $(basename "$program"): as expected"
}

echo "-- find_package(tavrel 0.1)"
"$cmake" -S "$here" -B "$work/with-config" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work/with-config.log" 2>&1 ||
    { cat "$work/with-config.log"; fail "configuring with find_package"; }
"$cmake" --build "$work/with-config" >>"$work/with-config.log" 2>&1 ||
    { cat "$work/with-config.log"; fail "building with find_package"; }
run_caller "$work/with-config/caller_c"
run_caller "$work/with-config/caller_cpp"

# 0.x: a different minor version must be refused.
if "$cmake" -S "$here" -B "$work/wrong-version" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DTAVREL_REQUIRED_VERSION=0.2 \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work/wrong-version.log" 2>&1; then
    fail "find_package(tavrel 0.2) accepted version 0.1.0"
fi
grep -q 'tavrelConfig.cmake, version: 0.1.0' "$work/wrong-version.log" ||
    { cat "$work/wrong-version.log"; fail "find_package(tavrel 0.2) failed for another reason"; }
echo "   find_package(tavrel 0.2): refused"

echo "-- pkg-config"
command -v pkg-config >/dev/null || fail "pkg-config is not installed"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion tavrel)" = 0.1.0 ] || fail "pkg-config --modversion tavrel is not 0.1.0"
read -r -a flags <<<"$(pkg-config --cflags --libs tavrel)"
rpath=-Wl,-rpath,$(pkg-config --variable=libdir tavrel)
mkdir -p "$work/with-pkg-config"
"$cc" -std=c99 -Wall -Wextra -pedantic -Wstrict-prototypes -Werror "$here/caller.c" "${flags[@]}" "$rpath" \
    -o "$work/with-pkg-config/caller_c" || fail "compiling caller.c with the pkg-config flags"
"$cxx" -std=c++11 -Wall -Wextra -pedantic -Werror "$here/caller.cpp" "${flags[@]}" "$rpath" \
    -o "$work/with-pkg-config/caller_cpp" || fail "compiling caller.cpp with the pkg-config flags"
run_caller "$work/with-pkg-config/caller_c"
run_caller "$work/with-pkg-config/caller_cpp"
