#!/usr/bin/env bash
# tools/farm/render.sh over real ssh: an sshd of the test's own on 127.0.0.1 (a free port, a host
# key and a user key made here, its files in the test's folder), two "hosts" that are that sshd, and
# GNU parallel sending the parts of a 3 s capture across the drop over it. Checked against one
# velkra-capture of the same options: the joined video's frame count, duration, sound and
# pictures; a part that fails once is run again and changes nothing; a part that fails every time
# leaves no video, a non-zero status, a line naming it, and the other parts for a rerun that
# renders only it; a host that refuses ssh costs its parts a try elsewhere; SIGINT stops the parts.
# Usage: bash tests/farm_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

# shellcheck source-path=SCRIPTDIR source=support/script_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_helpers.sh"

demo_paths "$1" "$2"
render="$src/tools/farm/render.sh"
need_tools parallel ssh ssh-keygen rsync ffmpeg ffprobe
[ -x /usr/sbin/sshd ] || { echo "FAIL: /usr/sbin/sshd is missing (tools/deps.sh test)"; exit 1; }
make_tmp farm
# parallel keeps what it learns of hosts under ~/.parallel: here, not in the user's home.
export HOME=$tmp/home
mkdir -p "$HOME"

# ---- The sshd: keys, configuration, a free port ----
ssh_dir=$tmp/ssh
mkdir -p "$ssh_dir"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key" -C farm-host
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/id" -C farm-user
cp "$ssh_dir/id.pub" "$ssh_dir/authorized_keys"
echo "farm $(cut -d' ' -f1-2 "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
user=$(id -un)
# sshd refuses to start as root without its privilege separation folder, which only the system's
# own sshd package would otherwise make.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
sshd_pid=""
for try in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    cat >"$ssh_dir/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
PidFile $ssh_dir/sshd.pid
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
AllowUsers $user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
LogLevel ERROR
CONFIG
    /usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" 2>"$ssh_dir/sshd.log" &
    sshd_pid=$!
    # Up once it accepts a login; a port taken by someone else ends it at once.
    for _ in $(seq 50); do
        kill -0 "$sshd_pid" 2>/dev/null || break
        nc_ok=$(ssh -F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
            -o LogLevel=ERROR -i "$ssh_dir/id" -p "$port" "$user@127.0.0.1" echo up 2>/dev/null)
        [ "$nc_ok" = up ] && break 2
        sleep 0.2
    done
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
    sshd_pid=""
done
[ -n "$sshd_pid" ] || { cat "$ssh_dir/sshd.log"; echo "FAIL: no sshd came up"; exit 1; }
cleanup_pids+=("$sshd_pid")
# A port nothing listens on: a host that is down.
dead_port=$((port == 65000 ? 64999 : port + 1))
while (exec 3<>"/dev/tcp/127.0.0.1/$dead_port") 2>/dev/null; do dead_port=$((dead_port + 1)); done

cat >"$ssh_dir/config" <<CONFIG
Host farm1 farm2 down
  HostName 127.0.0.1
  User $user
  IdentityFile $ssh_dir/id
  IdentitiesOnly yes
  HostKeyAlias farm
  UserKnownHostsFile $ssh_dir/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  LogLevel ERROR
Host farm1 farm2
  Port $port
Host down
  Port $dead_port
CONFIG
export PARALLEL_SSH="ssh -F $ssh_dir/config"
printf 'farm1\nfarm2\n' >"$tmp/hosts"
printf 'down\nfarm1\nfarm2\n' >"$tmp/hosts-down"
check "ssh reaches both hosts through the test's sshd" \
    test "$($PARALLEL_SSH farm1 echo one) $($PARALLEL_SSH farm2 echo two)" = "one two"

# ---- The reference: one capture on this machine ----
options=(--size 640x360 --fps 30 --start 21 --duration 3)
(cd "$data" && "$capture" "${options[@]}" --video "$tmp/single.mp4") >"$tmp/single.log" 2>&1 ||
    { cat "$tmp/single.log"; fail "the single-machine capture"; finish; }

# farm LOG ARGS...: render.sh with the test's options; its status.
farm() {
    local log=$1
    shift
    "$render" "${options[@]}" "$@" >"$log" 2>&1
}

frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
duration_of() { ffprobe -v error -select_streams "$2" -show_entries stream=duration -of csv=p=0 "$1"; }
decoded() { ffmpeg -v error -i "$1" -map "0:$2" -f md5 - 2>/dev/null; }

# PSNR of every frame of two videos, both box-filtered to 80x45 (an eighth of the size each way):
# two encodings at the capture's quality with key frames at other places keep the film grain and
# the tunnel's fine lines differently (32 to 35 dB at full size, 40 at 160x90), while the picture
# itself must agree (44 dB and more here). With SHIFT (0 for none), frame k of the first against
# frame k + SHIFT of the second.
psnr_lines() {
    ffmpeg -hide_banner -loglevel error -i "$1" -i "$2" -lavfi \
        "[0:v]scale=80:45:flags=area[a];[1:v]trim=start_frame=$3,setpts=PTS-STARTPTS,scale=80:45:flags=area[b];[a][b]psnr=stats_file=$tmp/psnr.log" \
        -f null - && awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { split($i, v, ":"); print v[2] } }' "$tmp/psnr.log"
}
lowest() { sort -g | head -1; }
at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v == "inf" || v + 0 >= min) }'; }

echo "($SECONDS s) the reference"
# A capture standing in for the real one on the hosts: logs each part it is asked for, and fails
# as the file $tmp/faults says (part:once or part:always).
cat >"$tmp/flaky-capture" <<SCRIPT
#!/usr/bin/env bash
part=""
for ((i = 1; i <= \$#; i++)); do [ "\${!i}" = --part ] && { j=\$((i + 1)); part=\${!j%%/*}; }; done
echo "\$part" >>"$tmp/asked"
if grep -qx "\$part:always" "$tmp/faults" 2>/dev/null ||
    { grep -qx "\$part:once" "$tmp/faults" && mkdir "$tmp/failed-\$part" 2>/dev/null; }; then
    echo "velkra-capture: made to fail (part \$part)" >&2
    exit 3
fi
exec "$capture" "\$@"
SCRIPT
chmod +x "$tmp/flaky-capture"
asked() { sort -n "$tmp/asked" | tr '\n' ' '; }
remote_work=$(getent passwd "$user" | cut -d: -f6)/.parallel/tmp

# ---- Three parts on two hosts and one that is down; part 2 fails once ----
echo "2:once" >"$tmp/faults"
: >"$tmp/asked"
if farm "$tmp/farm.log" --hosts "$tmp/hosts-down" --parts 3 --capture "$tmp/flaky-capture" --video "$tmp/farm.mp4"; then
    pass "three parts over ssh, one failing once, one host down"
    check "part 2 ran twice, the others once (asked: $(asked))" test "$(asked)" = "1 2 2 3 "
    check "the joined video has the whole's 90 frames" test "$(frames_of "$tmp/farm.mp4")" = 90
    check "its picture lasts the whole's 3 s" test "$(duration_of "$tmp/farm.mp4" v:0)" = "$(duration_of "$tmp/single.mp4" v:0)"
    check "its sound is the music of those 3 s, as the single capture encodes it" \
        test "$(decoded "$tmp/farm.mp4" a:0)" = "$(decoded "$tmp/single.mp4" a:0)"
    low=$(psnr_lines "$tmp/single.mp4" "$tmp/farm.mp4" 0 | lowest)
    check "every frame matches the single capture's (lowest PSNR $low dB, at least 40)" at_least "$low" 40
    shifted=$(psnr_lines "$tmp/single.mp4" "$tmp/farm.mp4" 1 | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')
    check "while one frame off matches far less (median $shifted dB)" awk -v v="$shifted" 'BEGIN { exit !(v < 35) }'
    check "the work folder is gone" test ! -e "$tmp/farm.mp4.parts"
    check "the hosts' part folders are gone" \
        test -z "$(find "$remote_work" -mindepth 1 -maxdepth 1 -name 'vm-*' -newer "$tmp/hosts" 2>/dev/null)"
else
    cat "$tmp/farm.log"
    fail "three parts over ssh, one failing once, one host down"
fi

echo "($SECONDS s) the farm"
# ---- A part that fails every time, then the rerun; the data sent to the hosts ----
echo "2:always" >"$tmp/faults"
: >"$tmp/asked"
farm "$tmp/fails.log" --hosts "$tmp/hosts" --copy-data --parts 3 --retries 2 --capture "$tmp/flaky-capture" \
    --video "$tmp/fails.mp4"
status=$?
check "a part that always fails: status 1 (got $status)" test "$status" = 1 || cat "$tmp/fails.log"
check "no video under its name, and no temporary file beside it" \
    test "$(cd "$tmp" && ls -a | grep -c 'fails\.mp4$\|^\.render')" = 0
check "a line names the part, its tries and its last host" \
    grep -qE '^render.sh: part 2/3 failed 2 times, last on farm[12] \(exit status 3\)$' "$tmp/fails.log" ||
    cat "$tmp/fails.log"
check "the finished parts are kept" test -s "$tmp/fails.mp4.parts/part-1-of-3.mp4" -a -s "$tmp/fails.mp4.parts/part-3-of-3.mp4"
: >"$tmp/faults"
: >"$tmp/asked"
if farm "$tmp/rerun.log" --hosts "$tmp/hosts" --copy-data --parts 3 --capture "$tmp/flaky-capture" \
    --video "$tmp/fails.mp4"; then
    check "the rerun renders only the missing part (asked: $(asked))" test "$(asked)" = "2 "
    check "and gives the same video as the run with a retried part" \
        test "$(decoded "$tmp/fails.mp4" v:0)$(decoded "$tmp/fails.mp4" a:0)" = "$(decoded "$tmp/farm.mp4" v:0)$(decoded "$tmp/farm.mp4" a:0)"
else
    cat "$tmp/rerun.log"
    fail "the rerun after a failed part"
fi

echo "($SECONDS s) the failure and the rerun"
# ---- SIGINT stops the parts on every host ----
# Captures of the rest of the music, at the demo's size: they would take minutes. The parts are
# found by their own command lines (parallel's holds "--part {}/2").
parts_running() { pgrep -fc -- "--data $data --fps 30 --start 10 --part [12]/2" || true; }
# With SIGINT as an interactive shell leaves it: a script's background job starts with it ignored.
env --default-signal=INT "$render" --fps 30 --start 10 --hosts "$tmp/hosts" --parts 2 --jobs 1 \
    --video "$tmp/stopped.mp4" >"$tmp/stopped.log" 2>&1 &
render_pid=$!
cleanup_pids+=("$render_pid")
for _ in $(seq 300); do [ "$(parts_running)" -ge 2 ] && break; sleep 0.2; done
check "both parts are running on the hosts" test "$(parts_running)" -ge 2
sleep 1
kill -INT "$render_pid"
wait "$render_pid"
status=$?
check "SIGINT ends the job with status 130 (got $status)" test "$status" = 130 || cat "$tmp/stopped.log"
for _ in $(seq 100); do [ "$(parts_running)" = 0 ] && break; sleep 0.2; done
check "no part runs on any host after it" test "$(parts_running)" = 0
check "and no video was written" test ! -e "$tmp/stopped.mp4"
# The hosts' watchers end the parts, not their folders: those of this job go with the test.
find "$remote_work" -mindepth 1 -maxdepth 1 -name "$(hostname)-*" -newer "$tmp/hosts" -exec rm -rf {} + 2>/dev/null

finish
