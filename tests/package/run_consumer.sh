#!/bin/sh
# run_consumer.sh BUILD_DIR SOURCE_DIR WORK_DIR
# Installs the build into a scratch prefix, then builds the C consumer
# against it twice: through find_package and through pkg-config.
set -e
build=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(dirname "$(find "$work/prefix" -name qzdxf.pc | head -1)")")

cmake -S "$source/tests/package" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/cmake/consumer" "$source/examples/house.dxf"

PKG_CONFIG_PATH="$libdir/pkgconfig" cc -o "$work/consumer-pc" "$source/tests/package/consumer.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs qzdxf)
LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"
test -x "$work/prefix/bin/qzdxf"
# The installed tool starts by itself, without being told where the library is.
env -u LD_LIBRARY_PATH "$work/prefix/bin/qzdxf" info "$source/examples/house.dxf" >/dev/null
echo "package consumer: built with find_package and pkg-config"
