# shellcheck shell=bash
# Sourced by the checks that compile outside CMake (fuzz targets with clang, the MinGW DLL).
# cxx_build COMPILER OUTPUT [COMPILE_FLAG...] -- SOURCE... [-- LINK_ARGUMENT...] compiles each
# source on its own, in parallel (CXX_BUILD_JOBS, default 2) and through ccache when it is
# installed, then links OUTPUT. A small Ninja file beside OUTPUT keeps the objects, so a second
# run rebuilds only what changed. The compiler's output goes to OUTPUT.build.log, whose end is
# printed when the build fails. Returns non-zero on failure.
cxx_build() {
  local compiler=$1 output=$2
  shift 2
  local flags=() sources=() link=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do flags+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do sources+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  link=("$@")
  local launcher="" objdir="$output.objs" ninja_file="$output.ninja" log="$output.build.log"
  command -v ccache >/dev/null && launcher=ccache
  mkdir -p "$objdir"
  # Ninja's escapes: "$ " for a space, "$:" for a colon, "$$" for a dollar.
  esc() { sed -e 's/\$/$$/g' -e 's/ /$ /g' -e 's/:/$:/g' <<<"$1"; }
  local src obj objects=""
  {
    echo "builddir = $(esc "$objdir")"
    echo "flags = $(printf '%q ' "${flags[@]}")"
    echo "libs = $(printf '%q ' "${link[@]}")"
    echo "rule cc"
    echo "  command = $launcher $compiler \$flags -MD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    echo "rule link"
    echo "  command = $compiler \$flags \$in \$libs -o \$out"
    for src in "${sources[@]}"; do
      obj="$objdir/$(tr / _ <<<"$src").o"
      objects+=" $(esc "$obj")"
      echo "build $(esc "$obj"): cc $(esc "$(pwd)/$src")"
    done
    echo "build $(esc "$output"): link$objects"
  } >"$ninja_file"
  if ! ninja -f "$ninja_file" -j "${CXX_BUILD_JOBS:-2}" >"$log" 2>&1; then
    echo "$(basename "$output"): did not build; last lines of $log:"
    tail -n 40 "$log"
    return 1
  fi
}
