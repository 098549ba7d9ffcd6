#!/usr/bin/env bash
# Real-time preview: a 60 s movie of four 720 x 480 motion-JPEG scenes with
# three dissolves, a title over the first scene and three sound tracks
# (the scenes' own sound, an effect, a music bed), played by `orvik play
# --stats` at normal speed, beside ffmpeg rendering the same edit to the
# null muxer at the pace of a clock (its realtime filters at the ends of the
# graph: `-re` paces each input by its own times, and once the first tape
# ends the later ones, read ahead from their starts, ran free and the
# reference ended after some 20 s). Prints late frames and CPU time / wall
# time of both.
#
# Usage: bench/scripts/play.sh [ORVIK]   (default build/bench/bin/orvik,
# else build/release/bin/orvik)
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_setup play.sh "${1:-}" build/bench/bin/orvik build/release/bin/orvik
export ORVIK_HOME=$work/home SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$work"

for i in 1 2 3 4; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30" \
    -f lavfi -i "sine=frequency=$((200 * i)):sample_rate=22050" -t 16 \
    -c:v mjpeg -q:v 3 -c:a pcm_s16le -ac 2 "s$i.avi"
done
sox -n -r 44100 -c 2 -b 16 fx.wav synth 3 sine 880 vol 0.3
sox -n -r 44100 -c 2 -b 16 music.wav synth 60 sine 220 vol 0.2 fade 0 60 5
convert -size 720x480 xc:none -fill white -pointsize 64 -gravity center \
  -annotate 0 "Orvik" BMP3:title.bmp 2>/dev/null || convert -size 720x480 xc:black title.bmp

"$ORVIK" demo --small demo >/dev/null
cat > edit.txt <<SCRIPT
select all
delete
insert scene $work/s1.avi 0 480 at 0
insert scene $work/s2.avi 0 480 at 450
insert scene $work/s3.avi 0 480 at 900
insert scene $work/s4.avi 0 480 at 1350
insert transition 1 50500 30 at 450
insert transition 1 50500 30 at 900
insert transition 1 50500 30 at 1350
insert graphic $work/title.bmp 120 at 30 track 1
insert sound $work/fx.wav at 600 track 3
insert sound $work/music.wav at 0 track 4
SCRIPT
"$ORVIK" edit demo/demo.orv edit.txt >/dev/null
echo "== orvik play (real time)"
"$ORVIK" play --stats demo/demo.orv

echo "== ffmpeg in real time, the same edit to the null muxer"
start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o ff.time ffmpeg -nostdin -v error \
  -i s1.avi -i s2.avi -i s3.avi -i s4.avi -loop 1 -i title.bmp -i fx.wav -i music.wav \
  -filter_complex "[0:v][1:v]xfade=transition=fade:duration=1:offset=15[v1];\
[v1][2:v]xfade=transition=fade:duration=1:offset=29[v2];\
[v2][3:v]xfade=transition=fade:duration=1:offset=43[v3];\
[v3][4:v]overlay=enable='between(t,1,5)':shortest=1,realtime[v];\
[0:a][1:a][2:a][3:a]concat=n=4:v=0:a=1[sa];[sa][5:a][6:a]amix=inputs=3:duration=first,arealtime[a]" \
  -map "[v]" -map "[a]" -t 59 -f null -
end=$(date +%s.%N)
read -r user sys < ff.time
python3 - "$start" "$end" "$user" "$sys" <<'PY'
import sys
start, end, user, sys_ = map(float, sys.argv[1:])
wall = end - start
print(f"wall {wall:.3f} s, cpu {user + sys_:.3f} s ({100 * (user + sys_) / wall:.1f} % of one core)")
PY
