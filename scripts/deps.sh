# Installs the Debian packages the build, the tests and the benchmarks need.
# The build needs the ffmpeg program too: it makes the demo's movie clips.
# Sourced by the set-up scripts; installs only what is missing.
STORY_PACKAGES_BUILD="cmake ninja-build g++ clang lld libclang-rt-14-dev ccache pkg-config
  libgtest-dev libgmock-dev libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  fonts-liberation fonts-dejavu-core ffmpeg"
# The test suite builds the benchmarks for their smoke runs (bench/), hence
# Google Benchmark and libavfilter there; the peers they are measured against
# come with the benchmarks.
STORY_PACKAGES_TEST="xvfb xauth xdotool ffmpeg sox libpixman-1-dev libosmesa6-dev libbenchmark-dev libavfilter-dev"
STORY_PACKAGES_BENCH="lua5.4 fio util-linux socat linux-perf valgrind"

story_install_packages() {
  local wanted="$*" missing="" p
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
}
