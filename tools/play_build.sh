# The play build, shared by tools/play and tools/test (which tests the very programs a user runs):
# build/play, without sanitizers, only the programs and modules that playing needs (the four
# rasteriser back-ends among them: the graphics page offers each). Sourced.
#   dunex_play_build <project root>   configures and builds; sets DUNEX_PLAY_BUILD
#   dunex_play_data <maker> <folder>  makes the project's data set in the folder when it is not
#                                     there or an older maker made it
DUNEX_PLAY_TARGETS=(game Settings swraster d3draster glideraster sglraster ReelRun make-dataset)

dunex_play_build() {
  local top=$1
  DUNEX_PLAY_BUILD="$top/build/play"
  local log="$DUNEX_PLAY_BUILD/build.log"
  mkdir -p "$DUNEX_PLAY_BUILD"
  if ! cmake -S "$top" -B "$DUNEX_PLAY_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNEX_BENCH=OFF \
      > "$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
  # The build's progress on one line; the whole output in build/play/build.log, shown on failure.
  local status=0
  # Read a line at a time (an awk filter may wait for a full buffer of its input before it prints).
  cmake --build "$DUNEX_PLAY_BUILD" --target "${DUNEX_PLAY_TARGETS[@]}" 2>&1 | tee -a "$log" |
    { local line shown=0
      while IFS= read -r line; do
        case "$line" in \[[0-9]*/[0-9]*\]*) printf '\rbuilding %-12s' "${line%% *}"; shown=1 ;; esac
      done
      [ "$shown" = 0 ] || printf '\r%-30s\r' ""; } >&2 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -E "error|FAILED|undefined reference" "$log" | head -40 >&2
    echo "play: the build failed; everything it said is in $log" >&2
    return 1
  fi
}

dunex_play_data() {
  local maker=$1 data=$2
  if [ -f "$data/.complete" ] && [ ! "$maker" -nt "$data/.complete" ]; then return 0; fi
  if [ ! -f "$data/.complete" ]; then
    echo "play: making the data set in $data" >&2
    "$maker" "$data" >/dev/null || return
    cp "$data/config.ini" "$data/.config.ini.made" 2>/dev/null || true
    return
  fi
  # Made by an older maker: made again, keeping what the player made or changed: the options and
  # best times, saved games, captured frames, the game's record and an edited config.ini.
  local kept="$data.kept" f keep=(config.dat savedata captures debug.txt)
  if [ -e "$data/config.ini" ] && ! cmp -s "$data/config.ini" "$data/.config.ini.made"; then keep+=(config.ini); fi
  echo "play: making the data set in $data again (its maker changed); keeping ${keep[*]}" >&2
  rm -rf "$kept" && mkdir -p "$kept"
  for f in "${keep[@]}"; do [ ! -e "$data/$f" ] || mv "$data/$f" "$kept/"; done
  rm -rf "$data"
  "$maker" "$data" >/dev/null || return
  cp "$data/config.ini" "$data/.config.ini.made" 2>/dev/null || true
  for f in "${keep[@]}"; do [ ! -e "$kept/$f" ] || { rm -rf "${data:?}/$f"; mv "$kept/$f" "$data/"; }; done
  rmdir "$kept"
}
