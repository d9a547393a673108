#!/usr/bin/env bash
# Edit mode never loses work: each way the editor used to lose or misplace edits, played in the real
# window with real keys and mouse, and the files checked byte for byte afterwards. A full disk (a
# small tmpfs in a private mount namespace), quitting with edits and starting again, two conflicts in
# a row, Ctrl+R under edits, a linked script, a script the user may not write, a planted temporary
# link, a script too large to read, and SIGTERM.
# Usage: bash edit_loss_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# A private mount namespace for the full disk: the test runs itself again inside one.
if [ -z "${VELKRA_LOSS_NS:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "FAIL: needs root, for a tmpfs in a private mount namespace and a user without write permission"
        exit 1
    fi
    VELKRA_LOSS_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

window_test "$1" loss "velkra velkra-tracks" setpriv
chmod 0755 "$tmp"

# The timeline test's data folder: the first key of post:whiteout sits at (254, 625) at 1280x720.
make_whiteout_data "$tmp/template"
written_script "$tmp/original.tracks"
# The script after the drag below: 0.2 + 40 * 0.002.
sed 's/^0:0     0.2             # starts dim$/0:0     0.28            # starts dim/' "$tmp/original.tracks" >"$tmp/edited.tracks"

start_xvfb 1280x720

data=""
# fresh_data DIR: the data folder copied to DIR with the original script; data points at it.
fresh_data() {
    data=$1
    mkdir -p "$data"
    cp "$tmp/template"/* "$data/"
    cp "$tmp/original.tracks" "$data/demo.tracks"
}

# start_edit [RUNNER...]: velkra --edit in $data (through RUNNER, e.g. setpriv), the picture up.
start_edit() {
    (cd "$data" && SDL_AUDIODRIVER=dummy exec "$@" "$velkra" --edit --window 1280x720 --start 2) >"$tmp/out" 2>"$tmp/err" &
    app_pid=$!
    local seen
    seen=$(wait_colour "51,0,0" 60)
    [ "$seen" = "51,0,0" ] || { echo "FAIL: the script's picture did not show ($seen)"; cat "$tmp/err"; }
    xdotool key space t
    sleep 1
}

# drag_up: the key dragged up 40 pixels, as the timeline test does; the picture then shows 0.28.
# A drag the window did not take at all (a loaded machine can drop the first press) is made again.
drag_up() {
    drag_once
    [ "$(screen_colour)" = "51,0,0" ] && drag_once
    return 0
}

drag_once() {
    local y step
    xdotool mousemove 254 625
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1 2 3 4; do
        y=$((625 - 40 * step / 4))
        xdotool mousemove 254 "$y"
        sleep 0.3
    done
    xdotool mouseup 1
    wait_colour "71,0,0" 10 >/dev/null
}

# wait_err TEXT: up to ten seconds for a fixed string on stderr.
wait_err() {
    local i
    for i in $(seq 100); do
        grep -qF -- "$1" "$tmp/err" && return 0
        sleep 0.1
    done
    return 1
}

# files_in DIR: the names in DIR besides the data folder's own, a running session's lock and the
# window's layout (kept at quit once the timeline showed: no edit of the script), sorted, on one line.
files_in() {
    (cd "$1" && ls -A | grep -v -E '^(music\.ogg|.*\.frag|.*\.vert|sync_.*\.track|\.demo\.tracks\.lock|demo\.tracks\.view)$' |
        tr '\n' ' ')
}

# 1. A full disk: Ctrl+S fails, Escape refuses to quit while the edits cannot be kept anywhere, and a
# second Escape quits saying exactly what was lost; the script stays as it was.
mkdir -p "$tmp/full"
mount -t tmpfs -o size=2m tmpfs "$tmp/full" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
fresh_data "$tmp/full/data"
# The user's state folder, where edits go that the script's folder cannot take, on the full disk too.
export XDG_STATE_HOME=$tmp/full/state
start_edit
dd if=/dev/zero of="$tmp/full/filler" bs=4k 2>/dev/null
drag_up
sleep 1
xdotool key ctrl+s
check "1: a save on a full disk says why" wait_err 'not saved: cannot write demo.tracks: No space left on device'
xdotool key Escape
sleep 1
check "1: Escape does not quit while the edits cannot be kept" kill -0 "$app_pid"
check "1: it says why" grep -qF 'the edits cannot be kept' "$tmp/err"
xdotool key Escape
wait_exit 60
check "1: a second Escape quits" [ $? -eq 0 ]
check "1: saying exactly which lines were lost" grep -qxF '  + 0:0     0.28            # starts dim' "$tmp/err"
check "1: the script is as it was" cmp -s "$data/demo.tracks" "$tmp/original.tracks"
check "1: and nothing else is left beside it ($(files_in "$data"))" [ "$(files_in "$data")" = "demo.tracks " ]
umount "$tmp/full"
export XDG_STATE_HOME=$tmp/state

# 2. Quitting with edits keeps them in the recovery file; the next run announces it, writes its own
# edits beside it, loads it on Ctrl+O and saves it; SIGTERM keeps the edits too.
fresh_data "$tmp/again"
start_edit
drag_up
xdotool key Escape
wait_exit 60
check "2: Escape with unsaved edits quits" [ $? -eq 0 ]
check "2: the edits are in demo.tracks.recovery" cmp -s "$data/demo.tracks.recovery" "$tmp/edited.tracks"
cp "$data/demo.tracks.recovery" "$tmp/first.recovery"
start_edit
check "2: the next run announces it" grep -qF 'demo.tracks.recovery holds unsaved edits of an earlier session' "$tmp/err"
seen=$(screen_colour)
check "2: and does not apply it (centre $seen)" [ "$seen" = "51,0,0" ]
drag_up
sleep 3
check "2: it is not overwritten by the new edits" cmp -s "$data/demo.tracks.recovery" "$tmp/first.recovery"
check "2: which go to demo.tracks.recovery.2" cmp -s "$data/demo.tracks.recovery.2" "$tmp/edited.tracks"
kill -TERM "$app_pid"
wait_exit 60
status=$?
check "2: SIGTERM ends edit mode with 143 (got $status)" [ "$status" -eq 143 ]
check "2: the edits stay kept" cmp -s "$data/demo.tracks.recovery.2" "$tmp/edited.tracks"
rm "$data/demo.tracks.recovery.2"
start_edit
xdotool key ctrl+o
seen=$(wait_colour "71,0,0" 10)
check "2: Ctrl+O loads the recovery file (centre $seen)" [ "$seen" = "71,0,0" ]
xdotool key ctrl+s
check "2: Ctrl+S saves it" wait_err 'saved demo.tracks'
check "2: as it was kept" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
check "2: and the recovery file goes ($(files_in "$data"))" [ "$(files_in "$data")" = "demo.tracks " ]
xdotool key Escape
wait_exit 60

# 3. Two conflicts in a row: each file's text in its own numbered copy, the overlay naming it.
fresh_data "$tmp/conflicts"
start_edit
drag_up
sed 's/^8:0     0.2$/8:0     0.1/' "$tmp/original.tracks" >"$tmp/theirs1.tracks"
cp "$tmp/theirs1.tracks" "$data/demo.tracks"
sleep 1
xdotool key ctrl+s
wait_err 'saved demo.tracks; the text it had on disk is kept in demo.tracks.conflict'
check "3: the save writes the window's script" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
xdotool key ctrl+z
wait_colour "51,0,0" 10 >/dev/null
sed 's/^8:0     0.2$/8:0     0.3/' "$tmp/edited.tracks" >"$tmp/theirs2.tracks"
cp "$tmp/theirs2.tracks" "$data/demo.tracks"
sleep 1
xdotool key ctrl+s
wait_err 'saved demo.tracks; the text it had on disk is kept in demo.tracks.conflict.2'
check "3: the first conflict is kept" cmp -s "$data/demo.tracks.conflict" "$tmp/theirs1.tracks"
check "3: the second one beside it" cmp -s "$data/demo.tracks.conflict.2" "$tmp/theirs2.tracks"
check "3: the message names the file" grep -qF 'kept in demo.tracks.conflict.2' "$tmp/err"
check "3: and the window's script is saved" cmp -s "$data/demo.tracks" "$tmp/original.tracks"
xdotool key Escape
wait_exit 60

# 4. Ctrl+R under unsaved edits takes the file as one step that Ctrl+Z takes back.
fresh_data "$tmp/take"
start_edit
drag_up
key_shows ctrl+r "51,0,0" 10 "4: Ctrl+R takes the file"
key_shows ctrl+z "71,0,0" 10 "4: Ctrl+Z brings the window's edits back"
xdotool key ctrl+s
wait_err 'saved demo.tracks'
check "4: which then save" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
xdotool key Escape
wait_exit 60

# 5. A linked script: the save writes the target and keeps the link; the target's edits reload.
fresh_data "$tmp/linked/data"
mkdir -p "$tmp/linked/kept"
mv "$data/demo.tracks" "$tmp/linked/kept/real.tracks"
ln -s ../kept/real.tracks "$data/demo.tracks"
start_edit
drag_up
xdotool key ctrl+s
wait_err 'saved demo.tracks'
check "5: the link stays a link" [ -L "$data/demo.tracks" ]
check "5: its target holds the saved script" cmp -s "$tmp/linked/kept/real.tracks" "$tmp/edited.tracks"
sed 's/^0:0     0.28 /0:0     0.6  /' "$tmp/edited.tracks" >"$tmp/linked/kept/.real.tmp"
mv "$tmp/linked/kept/.real.tmp" "$tmp/linked/kept/real.tracks"
seen=$(wait_colour "153,0,0" 10)
check "5: an edit of the target reloads (centre $seen)" [ "$seen" = "153,0,0" ]
xdotool key Escape
wait_exit 60

# 6. A script the user may not write: the save is refused with the reason, the file and its mode
# stay, and the edits are kept in the recovery file.
fresh_data "$tmp/readonly"
chown -R 65534:65534 "$data"
chmod 0444 "$data/demo.tracks"
start_edit setpriv --reuid=65534 --regid=65534 --clear-groups
drag_up
xdotool key ctrl+s
check "6: the save is refused with the reason" wait_err 'not saved: cannot write demo.tracks: Permission denied'
check "6: the script is as it was" cmp -s "$data/demo.tracks" "$tmp/original.tracks"
check "6: with its mode ($(stat -c %a "$data/demo.tracks"))" [ "$(stat -c %a "$data/demo.tracks")" = 444 ]
check "6: the edits are in the recovery file" cmp -s "$data/demo.tracks.recovery" "$tmp/edited.tracks"
xdotool key Escape
wait_exit 60

# 8. A planted temporary link changes nothing outside the data folder.
fresh_data "$tmp/planted"
printf 'outside\n' >"$tmp/outside"
ln -s "$tmp/outside" "$data/demo.tracks.part"
start_edit
drag_up
xdotool key ctrl+s
wait_err 'saved demo.tracks'
check "8: the file outside is untouched" [ "$(cat "$tmp/outside")" = outside ]
check "8: the script is a plain file with the edits" [ ! -L "$data/demo.tracks" ]
check "8: holding the edits" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
xdotool key Escape
wait_exit 60

# 9. A script too large to read is a conflict: Ctrl+S keeps its bytes in demo.tracks.conflict first.
fresh_data "$tmp/large"
start_edit
drag_up
{ cat "$tmp/original.tracks"; head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' '#'; echo; } >"$tmp/large.tracks"
cp "$tmp/large.tracks" "$data/demo.tracks"
check "9: the reload says it cannot be read" wait_err 'demo.tracks cannot be read: larger than 16 MiB'
xdotool key ctrl+s
wait_err 'saved demo.tracks'
check "9: its bytes are kept whole" cmp -s "$data/demo.tracks.conflict" "$tmp/large.tracks"
check "9: and the edits are saved" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
xdotool key Escape
wait_exit 60

# 10. Killed after an edit, then the script changed by hand: the older recovery file is still
# offered, the dead session's lock taken over, and loading it keeps both texts.
fresh_data "$tmp/older"
start_edit
drag_up
for i in $(seq 50); do [ -f "$data/demo.tracks.recovery" ] && break; sleep 0.1; done
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
dead=$app_pid
sleep 0.1
sed -i 's/^# a small choreography$/# a small choreography, by hand/' "$data/demo.tracks"
cp "$data/demo.tracks" "$tmp/by_hand.tracks"
start_edit
check "10: the older recovery file is announced" \
    grep -qxF 'velkra: demo.tracks.recovery holds unsaved edits of an earlier session (demo.tracks changed after it was written): Ctrl+O loads them into the editor (nothing is applied until then)' "$tmp/err"
check "10: the dead session's lock is taken over" \
    grep -qxF "velkra: took over the lock of demo.tracks from process $dead, which no longer runs" "$tmp/err"
key_shows ctrl+o "71,0,0" 10 "10: Ctrl+O loads it"
xdotool key ctrl+s
wait_err 'saved demo.tracks; the text it had on disk is kept in demo.tracks.conflict'
check "10: the save writes the recovered edits" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
check "10: and keeps the script's own change" cmp -s "$data/demo.tracks.conflict" "$tmp/by_hand.tracks"
xdotool key Escape
wait_exit 60

# 11. A second session on the same script is refused, naming the first; the first goes on.
fresh_data "$tmp/two"
start_edit
(cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 640x360) >/dev/null 2>"$tmp/err2"
status=$?
check "11: a second velkra --edit ends with 1 (got $status)" [ "$status" -eq 1 ]
check "11: saying which process edits the script ($(cat "$tmp/err2"))" \
    grep -qxF "velkra: demo.tracks is being edited by another velkra (process $app_pid): save and close that one first, or edit a copy" "$tmp/err2"
check "11: the first session still runs" kill -0 "$app_pid"
xdotool key Escape
wait_exit 60

# 12. A folder the user may not add files to, with a script the user may write: the refusal names the
# folder, the edits go under the user's state folder, and the quit says so.
fresh_data "$tmp/fixed"
mkdir -p "$tmp/nobody_state"
chown 65534:65534 "$data/demo.tracks" "$tmp/nobody_state"
start_edit setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_STATE_HOME="$tmp/nobody_state"
drag_up
xdotool key ctrl+s
kept="$tmp/nobody_state/velkra/$(echo "$data/demo.tracks.recovery" | tr / %)"
check "12: the save names the folder and where the edits went" \
    wait_err "not saved: cannot write demo.tracks: its folder $data takes no new files (Permission denied); the edits stay unsaved, kept in $kept"
check "12: they are there" cmp -s "$kept" "$tmp/edited.tracks"
xdotool key Escape
wait_exit 60
status=$?
# The track files could not be written either: the quit names them and ends with 1.
check "12: Escape then quits with 1, the track files unwritten (got $status)" [ "$status" -eq 1 ]
check "12: naming them" grep -qF 'track files not written: sync_' "$tmp/err"
check "12: the script is as it was" cmp -s "$data/demo.tracks" "$tmp/original.tracks"

# 13. A track file deleted under the session is written again by the next save, as the tracks tool
# builds it.
fresh_data "$tmp/deleted"
start_edit
rm "$data"/sync_*whiteout*.track "$data"/sync_scene.track
drag_up
xdotool key ctrl+s
wait_err 'saved demo.tracks'
wait_err 'files written'
check "13: every track file is the script's build ($(ls "$data"))" tracks_match
xdotool key Escape
wait_exit 60

# 14. Edits undone back to the saved script leave no recovery file, during the session or after it.
fresh_data "$tmp/undone"
start_edit
drag_up
for i in $(seq 50); do [ -f "$data/demo.tracks.recovery" ] && break; sleep 0.1; done
check "14: the edit is kept in the recovery file" cmp -s "$data/demo.tracks.recovery" "$tmp/edited.tracks"
xdotool key ctrl+z
wait_colour "51,0,0" 10 >/dev/null
for i in $(seq 50); do [ -f "$data/demo.tracks.recovery" ] || break; sleep 0.1; done
check "14: undone, it goes" [ ! -f "$data/demo.tracks.recovery" ]
xdotool key Escape
wait_exit 60
check "14: the quit leaves nothing beside the script ($(files_in "$data"))" [ "$(files_in "$data")" = "demo.tracks " ]

# 15. Keys typed faster than the frames (the window stopped while they are sent, so that they all
# arrive between two frames) go where the focus was when each was pressed: Enter opens the value
# field, the digits are its text, Enter sets it; the "." is not "next key" and the "4" not "ramp".
fresh_data "$tmp/burst"
start_edit
xdotool mousemove 254 625 click 1
sleep 1
kill -STOP "$app_pid"
xdotool key --delay 20 Return 0 period 4 4 Return
sleep 0.5
kill -CONT "$app_pid"
seen=$(wait_colour "112,0,0" 20)
check "15: the typed value reached the key (centre $seen)" [ "$seen" = "112,0,0" ]
xdotool key ctrl+s
wait_err 'saved demo.tracks'
sed 's/^0:0     0.2             # starts dim$/0:0     0.44            # starts dim/' "$tmp/original.tracks" >"$tmp/burst.tracks"
check "15: the script holds exactly that value" cmp -s "$data/demo.tracks" "$tmp/burst.tracks" ||
    diff "$data/demo.tracks" "$tmp/burst.tracks"
xdotool key Escape
wait_exit 60

# 16. SIGHUP (the terminal closed) right after Ctrl+S ends edit mode as SIGTERM does: every track file
# of a large script (2000 tracks, some seconds of writing) written, status 129.
fresh_data "$tmp/hangup"
for i in $(seq 2000); do printf 'track extra:t%d\n0:0 %d\n' "$i" "$i"; done >"$tmp/extra.tracks"
cat "$tmp/extra.tracks" >>"$data/demo.tracks"
start_edit
drag_up
xdotool key ctrl+s
sleep 0.3
kill -HUP "$app_pid"
wait_exit 60
status=$?
check "16: SIGHUP ends edit mode with 129 (got $status)" [ "$status" -eq 129 ]
cat "$tmp/edited.tracks" "$tmp/extra.tracks" >"$tmp/edited_extra.tracks"
check "16: the script is saved" cmp -s "$data/demo.tracks" "$tmp/edited_extra.tracks"
check "16: and every track file written ($(ls "$data" | grep -c '^sync_') files)" tracks_match

# 17. A reader of standard error that went away (velkra --edit 2>&1 | head -1) costs nothing: the
# save and its track files happen, and edit mode runs on.
fresh_data "$tmp/pipe"
mkfifo "$tmp/errpipe"
head -c 1 <"$tmp/errpipe" >/dev/null &
(cd "$data" && SDL_AUDIODRIVER=dummy exec "$velkra" --edit --window 1280x720 --start 2) >"$tmp/out" 2>"$tmp/errpipe" &
app_pid=$!
seen=$(wait_colour "51,0,0" 60)
xdotool key space t
sleep 1
drag_up
xdotool key ctrl+s
sleep 2
check "17: edit mode runs on after its reader left" kill -0 "$app_pid"
check "17: the script is saved" cmp -s "$data/demo.tracks" "$tmp/edited.tracks"
check "17: and its track files written" tracks_match
xdotool key Escape
wait_exit 60
status=$?
check "17: Escape then ends it with 0 (got $status)" [ "$status" -eq 0 ]

finish
