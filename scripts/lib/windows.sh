# The Windows suites' common steps (sourced from the repository's top folder).
# windows_build [TARGET...]: the `windows` preset cross-built against the cached library prefix,
# with the Linux fake server and asset generator of the default build it needs; every target
# when none is named.
# wine_prefix_start: a scratch Wine prefix (HOME and WINEPREFIX under $scratch), prepared and
# removed again on exit; wine_setup COMMAND...: a set-up command of the prefix, quiet unless it
# fails; wine_without_window_manager: the X11 settings for a virtual display without one.

windows_build() {
  local jobs=${LARKSPIRE_JOBS:-$(nproc)} prefix
  prefix=$(scripts/windows-libs --print-prefix)
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs" --target larkspire-devserver larkspire-assetgen
  cmake --preset windows -DLARKSPIRE_WINDOWS_PREFIX="$prefix" \
    -DLARKSPIRE_LINUX_DEVSERVER="$PWD/build/default/tests/larkspire-devserver" \
    -DLARKSPIRE_HOST_ASSETGEN="$PWD/build/default/desktop/larkspire-assetgen" >/dev/null
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build --preset windows -j "$jobs" "${targets[@]}"
}

# Wine runs x86-64 Windows programs on x86-64 hosts only.
wine_runs_here() {
  [ "$(uname -m)" = x86_64 ]
}

wine_cleanup() {
  WINEPREFIX=$scratch/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}

wine_setup() {
  if ! "$@" >"$scratch/setup.log" 2>&1; then
    echo "wine: failed: $*" >&2
    tail -n 20 "$scratch/setup.log" >&2
    return 1
  fi
}

wine_prefix_start() {
  scratch=$(mktemp -d /tmp/larkspire-wine.XXXXXX)
  trap wine_cleanup EXIT
  export HOME=$scratch/home
  export WINEPREFIX=$scratch/prefix
  # No menu entries, and no Mono or Gecko set-up (nothing here needs them; they would download).
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  export WINEDEBUG=-all
  export WINEARCH=win64
  mkdir -p "$HOME"
  unset DISPLAY WAYLAND_DISPLAY
  echo "-- preparing the Wine prefix"
  # Its output goes to a file: the Wine server it starts stays and would hold a pipe open.
  wine_setup wineboot -i
  wineserver -w
}

wine_without_window_manager() {
  # No window manager runs there, and a window that Wine hands to one waits two seconds for it
  # each time it is hidden or destroyed: Wine keeps its windows to itself.
  wine_setup wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w || true
}
