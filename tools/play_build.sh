# The play build, shared by tools/play and tools/test (which tests the very programs a user runs):
# build/play, without sanitizers, only the programs and modules that playing needs. Sourced.
#   dunex_play_build <project root>   configures and builds; sets DUNEX_PLAY_BUILD
DUNEX_PLAY_TARGETS=(game Settings swraster ReelRun make-dataset)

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
  cmake --build "$DUNEX_PLAY_BUILD" --target "${DUNEX_PLAY_TARGETS[@]}" 2>&1 | tee -a "$log" |
    awk '/^\[[0-9]+\/[0-9]+\]/ { printf "\rbuilding %-12s", $1; shown = 1; fflush() }
         END { if (shown) printf "\r%-30s\r", "" }' >&2 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -E "error|FAILED|undefined reference" "$log" | head -40 >&2
    echo "play: the build failed; everything it said is in $log" >&2
    return 1
  fi
}
