#!/usr/bin/env bash
# One check of a program as a user runs it, headless, in a folder of its own.
#   program_test.sh settings <Settings>          the dialog opens (its title printed) and Cancel ends it
#   program_test.sh settings-registry-folder <Settings>   DUNEX_REGISTRY names a folder: Settings
#                                                says it cannot read it, opens and ends as usual
#   program_test.sh game-empty-folder <game>     an empty data folder: the pages come up without their
#                                                pictures (each one said missing); the race the player
#                                                starts needs its track: non-zero exit, the reason on stderr
#   program_test.sh play-bad-setting <tools/play>   a bad DUNEX_DRIVER is refused before any build
#   program_test.sh play-data-remade <make-dataset> <tools/play_build.sh>
#                                                a data set of an older maker is made again, what
#                                                the player made or changed kept
#   program_test.sh race-with-kind <game> <make-dataset> <kind>
#                                                the graphics page's renderer button pressed until
#                                                it shows the kind (1 Direct3D, 2 PowerVR, 3 3Dfx),
#                                                then a race chosen in the front-end scene is
#                                                driven with it to its end
set -uo pipefail
what=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export DUNEX_DRIVER=headless DUNEX_REGISTRY="$work/registry.reg" DUNEX_RUNTIME="$work/windows"
fail() { echo "FAILED: $*"; echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; exit 1; }

case "$what" in
  settings)
    printf 'print\nclick 2\n' > script.txt
    DUNEX_DIALOG_SCRIPT="$work/script.txt" "$program" > out.txt 2> err.txt
    status=$?
    grep -q "Dunex Settings" out.txt || fail "Settings did not show its dialog (status $status)"
    [ "$status" -eq 0 ] || fail "Settings ended with status $status after Cancel"
    ;;
  settings-registry-folder)
    mkdir registry.reg
    printf 'print\nclick 2\n' > script.txt
    DUNEX_DIALOG_SCRIPT="$work/script.txt" "$program" > out.txt 2> err.txt
    status=$?
    grep -q "Dunex Settings" out.txt || fail "Settings did not show its dialog (status $status)"
    [ "$status" -eq 0 ] || fail "Settings ended with status $status"
    grep -q "registry.reg: it is not a file" err.txt || fail "Settings did not say the registry cannot be read"
    [ -d registry.reg ] || fail "the folder was replaced"
    ;;
  game-empty-folder)
    # English, start, a new game, one player.
    printf 'frames 40\nclick 190 80\nframes 150\nclick 330 170\nframes 150\nclick 330 210\nframes 150\nclick 330 175\nframes 600\n' \
      > script.txt
    mkdir data && cd data
    DUNEX_INPUT_SCRIPT="$work/script.txt" "$program" > ../out.txt 2> ../err.txt
    status=$?
    cd ..
    grep -q "picture grabs.flag.grb .* is missing" err.txt || fail "the game did not say which picture is missing"
    [ "$status" -ne 0 ] || fail "the game ended with status 0 on an empty folder"
    grep -qi "fatal" err.txt || fail "the game did not say why it stopped"
    ;;
  play-bad-setting)
    DUNEX_DRIVER=bogus bash "$program" > out.txt 2> err.txt
    status=$?
    [ "$status" -ne 0 ] || fail "tools/play took DUNEX_DRIVER=bogus"
    grep -q "DUNEX_DRIVER" err.txt || fail "tools/play did not name the bad setting"
    ! grep -q "building" err.txt || fail "tools/play built before checking the setting"
    ;;
  play-data-remade)
    source "$3"
    cp "$program" maker
    dunex_play_data "$work/maker" "$work/data" > out.txt 2> err.txt || fail "the data set was not made"
    [ -f data/.complete ] || fail "no data set made"
    mkdir -p data/savedata && echo player > data/config.dat && echo slots > data/savedata/savedata.dat
    rm data/config.ini
    dunex_play_data "$work/maker" "$work/data" >> out.txt 2>> err.txt || fail "the data set was not kept"
    [ ! -f data/config.ini ] || fail "a data set of the same maker was made again"
    touch -d "+1 minute" maker
    dunex_play_data "$work/maker" "$work/data" >> out.txt 2>> err.txt || fail "the data set was not made again"
    [ -f data/config.ini ] || fail "a data set of an older maker was not made again"
    grep -q again err.txt || fail "the new data set was not told"
    [ "$(cat data/config.dat)" = player ] && [ "$(cat data/savedata/savedata.dat)" = slots ] ||
      fail "the player's files were not kept"
    # Captured frames and the game's record are kept; config.ini only when the player changed it.
    mkdir -p data/captures && echo frame > data/captures/frame.png && echo record > data/debug.txt
    touch -d "+2 minutes" maker
    dunex_play_data "$work/maker" "$work/data" >> out.txt 2> again.txt || fail "the data set was not made again"
    cat again.txt >> err.txt
    [ "$(cat data/captures/frame.png)" = frame ] && [ "$(cat data/debug.txt)" = record ] ||
      fail "the captures and debug.txt were not kept"
    ! grep -q "config.ini" again.txt || fail "a config.ini the player did not change was kept"
    echo "SourcePath=/elsewhere" >> data/config.ini
    touch -d "+3 minutes" maker
    dunex_play_data "$work/maker" "$work/data" >> out.txt 2>> err.txt || fail "the data set was not made again"
    grep -q "SourcePath=/elsewhere" data/config.ini || fail "the player's config.ini was not kept"
    ;;
  race-with-kind)
    kind=$4
    "$3" data > /dev/null || fail "no data set made"
    # The controls a player has after an installation (Settings' OK, headless): the keyboard drives.
    printf 'click 1\n' > ok.txt
    DUNEX_DIALOG_SCRIPT="$work/ok.txt" "$(dirname "$program")/Settings" > /dev/null 2>&1 || fail "no controls saved"
    # English; the options, the graphics page; the renderer button once a kind; back to the main
    # page; start, a new game, one player; the race session; back at the pages, the quit.
    {
      printf 'frames 40\nclick 190 80\nframes 150\nclick 330 250\nframes 150\nclick 330 250\nframes 150\n'
      for _ in $(seq "$kind"); do printf 'click 320 198\nframes 30\n'; done
      printf 'click 50 404\nframes 150\nclick 50 404\nframes 150\n'
      printf 'say start, a new game, one player\nclick 330 170\nframes 150\nclick 330 210\nframes 150\nclick 330 175\n'
      printf 'await-not 640 480\nsay the race session\nawait 640 480\nframes 150\nsay quit\nclick 50 404\nframes 150\nclick 275 240\n'
    } > route.txt
    (cd data && DUNEX_INPUT_SCRIPT="$work/route.txt" timeout 600 "$program") \
      > out.txt 2> err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "the game ended with status $status"
    chosen=$(od -An -tu4 -N4 data/config.dat | tr -d ' ')
    [ "$chosen" = "$kind" ] || fail "the graphics page chose kind $chosen, not $kind"
    grep -q "script: the race session" out.txt || fail "no race session started"
    grep -q "script: the track chosen by driving through its gate" out.txt || fail "no race chosen by driving"
    grep -q "script: race over" out.txt || fail "the race did not run to its end"
    grep -q "script: quit" out.txt || fail "the game did not come back to the pages"
    ;;
  *) echo "unknown check $what"; exit 2 ;;
esac
echo "passed: $what"
