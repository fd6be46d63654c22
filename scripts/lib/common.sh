# Shared by the project's scripts: where things are, and installing the
# Debian packages a step needs when a fresh machine lacks them.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

apt_updated=0
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing ${missing[*]}" >&2
  if [ "$apt_updated" -eq 0 ]; then
    as_root apt-get update -qq
    apt_updated=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The compilers, and what every build of the analysis library takes: the date
# library's time zones over the system's IANA database (native builds), and
# the JSON library's headers (the Windows cross build too).
ensure_build_tools() {
  ensure_packages cmake make g++ pkg-config libhowardhinnant-date-dev tzdata nlohmann-json3-dev
}

# What the varnstead tool links beyond the standard library: zlib for .gz
# outputs, cairo and a font for its pictures (without cairo it builds with no
# plot command).
ensure_tool_libraries() {
  ensure_packages zlib1g-dev libcairo2-dev fonts-dejavu-core
}

# The mingw-w64 cross compiler for the 32-bit DLL, and wine to run what it
# builds; wine's 32-bit half comes from the i386 architecture.
ensure_windows_tools() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    apt_updated=0  # the package lists must be fetched again, with i386
  fi
  ensure_packages g++-mingw-w64-i686-posix wine wine32:i386
}

# Debian's python3 with what the Python package builds and runs on: its
# headers, pybind11, numpy and pandas, distributed for clusters, pytest.
ensure_python_packages() {
  ensure_packages python3 python3-dev pybind11-dev python3-numpy python3-pandas python3-distributed python3-pytest
}
