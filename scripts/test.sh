#!/usr/bin/env bash
# Builds everything (Linux and Windows builds, sanitizer build, fuzzer, the downloads) and
# runs every test: unit tests natively, under ASan+UBSan and under Wine; a short fuzz
# session; the end-to-end tests of both programs on their own Xvfb, and of the Linux program
# in Wayland mode (a portal stand-in in each desktop's manner, KDE Plasma's own KWin and
# portal, GNOME 43's own shell and custom shortcuts, and sway's own bindings); the downloads
# installed, started and removed as users do. Installs what it needs first (Debian 12, root).
# FUZZ_SECONDS sets the length of the fuzz session (default 60).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh test || { echo "installing packages failed"; exit 1; }

passed=0
failed=0
failures=()
stage() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: ok ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

build() {  # preset
  cmake --preset "$1" >/dev/null && cmake --build "build/$1" -j2
}

# Every C and C++ file as .clang-format has it. (The core's includes are checked by the build.)
format_check() {
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}
linux_unit() { build linux && (cd build/linux && ctest --output-on-failure -j2); }
asan_unit() {
  build asan && (cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
}
windows_unit() {
  # ctest runs each test program through tests/win32/wine-run.sh, which makes the
  # build's private Wine prefix on first use.
  build windows || return 1
  (cd build/windows && ctest --output-on-failure)
  local rc=$?
  WINEPREFIX="$root/build/windows/wineprefix" wineserver -k 2>/dev/null
  return $rc
}
fuzz() {
  build fuzz || return 1
  local work=build/fuzz/corpus
  mkdir -p "$work"
  cp -n fuzz/corpus/* "$work/"
  build/fuzz/fuzz/list_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$work" 2>&1 | grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss|INFO: seed corpus)|differs|ERROR|SUMMARY"
  return "${PIPESTATUS[0]}"
}
linux_e2e() { bash tests/e2e/run.sh linux "$root/build/linux"; }
# Wayland mode against the portal stand-in, once as the interface is published and once as
# each desktop's portal behaves (see tests/e2e/linux/portal.py), one run after another.
wayland_e2e() {
  local rc=0 flavour
  for flavour in wayland wayland-kde527 wayland-kde6 wayland-gnome wayland-hyprland; do
    bash tests/e2e/run.sh "$flavour" "$root/build/linux" || rc=1
  done
  return $rc
}
kde_e2e() { bash tests/e2e/run.sh kde "$root/build/linux"; }
gnome_e2e() { bash tests/e2e/run.sh gnome "$root/build/linux"; }
sway_e2e() { bash tests/e2e/run.sh sway "$root/build/linux"; }
windows_e2e() { bash tests/e2e/run.sh windows "$root/build/windows"; }
# The downloads from the one command, then proven: the .deb and the tarball unpacked and
# started on Xvfb, the Windows setup installed, installed over and uninstalled under Wine;
# then the installed program driven as a user would (its list in ~/.config/keyvane).
packaging() {
  bash scripts/package.sh || return 1
  local rc=0
  /usr/bin/python3 tests/packaging/check.py "$root/dist" || rc=1
  bash tests/e2e/run.sh linux-installed "$root/build/linux" || rc=1
  return $rc
}

stage "formatting" format_check
stage "unit tests (Linux)" linux_unit
stage "unit tests (ASan + UBSan)" asan_unit
stage "unit tests (Windows build under Wine)" windows_unit
stage "fuzzing the list loader" fuzz
stage "end-to-end (Linux program on Xvfb)" linux_e2e
stage "end-to-end (Linux program on Wayland, no X server)" wayland_e2e
stage "end-to-end (Linux program on KDE Plasma's KWin and portal)" kde_e2e
stage "end-to-end (Linux program on GNOME 43's shell and custom shortcuts)" gnome_e2e
stage "end-to-end (Linux program on sway, its bindings through the IPC)" sway_e2e
stage "end-to-end (Windows program under Wine)" windows_e2e
stage "packaging (downloads built, installed and removed)" packaging

echo
((failed)) && printf 'failed: %s\n' "${failures[@]}"
echo "stages: $passed passed, $failed failed"
((failed == 0))
