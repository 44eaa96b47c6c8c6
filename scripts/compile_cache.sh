# Sourced by ./test.sh and ./run.sh: how the compile cache keys what the builds compile. Paths are relative
# to the checkout and the build folder is not in the key, so what two build folders compile alike (the
# plain build and the thread sanitizer build's upper layers) compiles once; what compiles with the test
# programs' shared precompiled header is kept too.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
