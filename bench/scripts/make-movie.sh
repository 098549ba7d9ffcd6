#!/usr/bin/env bash
# Making a movie file: a 60 s movie at 720 x 480 from three motion-JPEG
# tapes with two dissolves, a half-transparent title over the first clip, a
# sound effect and a music bed that fades out, made to motion-JPEG AVI by
# `orvik make-movie` (the board's compressor at its quality), by `ffmpeg`
# (xfade, overlay, amix; its default threads) and by `melt` (when it is
# installed), one after the other in this run. Prints each one's pictures
# per second, peak memory, and orvik's speed as a multiple of the others'.
#
# Usage: [KEEP=1] bench/scripts/make-movie.sh [ORVIK]   (default build/release/bin/orvik,
# else build/bench/bin/orvik)
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_setup make-movie.sh "${1:-}" build/release/bin/orvik build/bench/bin/orvik
export ORVIK_HOME=$work/home
cd "$work"
FRAMES=1800 # 60 s at 30 pictures per second

# Three 21 s tapes with their own sound, laid out as the board captures them
# (4:2:2 motion-JPEG). TAPE_PIX_FMT=yuvj420p makes tapes whose pictures
# cannot be copied into the board's layout: every one is rendered then.
for i in 1 2 3; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30" \
    -f lavfi -i "sine=frequency=$((200 * i)):sample_rate=44100" -t 21 \
    -c:v mjpeg -pix_fmt "${TAPE_PIX_FMT:-yuvj422p}" -q:v 3 -c:a pcm_s16le -ac 2 "s$i.avi"
done
sox -n -r 44100 -c 2 -b 16 fx.wav synth 3 sine 880 vol 0.3
sox -n -r 44100 -c 2 -b 16 music.wav synth 60 sine 220 vol 0.2 fade 0 60 5
# The title: white words on a half-transparent band, as a 32-bit picture
# (premultiplied) for orvik and as PNG for the others.
convert -size 720x480 xc:none -fill "rgba(0,0,64,0.5)" -draw "rectangle 0,300 719,420" \
  -fill white -font DejaVu-Sans -pointsize 72 -gravity center -annotate +0+120 "Orvik" title.png
ffmpeg -nostdin -v error -y -i title.png -f rawvideo -pix_fmt bgra title.rgba
python3 - <<'PY'
import struct
w, h = 720, 480
src = open("title.rgba", "rb").read()
rows = []
for y in range(h - 1, -1, -1):
    row = bytearray(src[y * w * 4:(y + 1) * w * 4])
    for x in range(0, w * 4, 4):
        a = row[x + 3]
        for c in range(3):
            row[x + c] = (row[x + c] * a + 127) // 255
    rows.append(bytes(row))
pixels = b"".join(rows)
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
open("title.bmp", "wb").write(header + info + pixels)
PY

report() { # name seconds peak-kB cpu-seconds
  python3 - "$@" <<'PY'
import sys
name, secs, kb, cpu = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
print(f"{name:8s} {1800 / secs:7.1f} fps  {secs:7.2f} s  cpu/wall {cpu / secs:4.2f}  peak {kb / 1024:6.0f} MB")
PY
}
measure() { # name log command...
  local name=$1 log=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$name.time" "$@" >"$log" 2>&1 || { echo "$name failed:"; tail -5 "$log"; return 1; }
  end=$(date +%s.%N)
  local secs kb
  secs=$(python3 -c "print($end - $start)")
  kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$name.time")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$name.time")
  echo "$secs" >"$name.secs"
  report "$name" "$secs" "$kb" "$cpu"
}

"$ORVIK" demo --small demo >/dev/null
cp demo/demo.orv base.orv

# One case: the title from frame $2 for $3 frames.
run_case() { # name title-start title-frames
  local case=$1 at=$2 frames=$3
  local last=$((at + frames - 1))
  rm -f orvik.secs ffmpeg.secs melt.secs
  cp base.orv demo/demo.orv
  cat > edit.txt <<SCRIPT
select all
delete
insert scene $work/s1.avi 0 630 at 0
insert scene $work/s2.avi 0 630 at 630
insert transition 1 50500 30 at 615
insert scene $work/s3.avi 0 600 at 1230
insert transition 1 50500 30 at 1215
insert graphic $work/title.bmp $frames at $at track 1
insert sound $work/fx.wav at 600 track 3
insert sound $work/music.wav at 0 track 4
SCRIPT
  "$ORVIK" edit demo/demo.orv edit.txt >/dev/null

  echo "== $case: making $FRAMES pictures of 720x480 to motion-JPEG AVI ($(nproc) cores)"
  measure orvik orvik.log "$ORVIK" make-movie --force --json --size 720x480 --rate 30 \
    --audio 44100:16:2 demo/demo.orv orvik.avi
  python3 - <<'PY'
import json, re
text = open("orvik.log").read()
found = re.search(r"\{.*\}", text, re.S)
if found:
    j = json.loads(found.group(0))
    print(f"orvik    copied {j.get('copiedFrames', 0)} pictures, made in {j.get('pieces', 1)} pieces")
PY
  measure ffmpeg ffmpeg.log ffmpeg -nostdin -v error -y \
    -i s1.avi -i s2.avi -i s3.avi -loop 1 -framerate 30 -i title.png -i fx.wav -i music.wav \
    -filter_complex "[0:v]trim=end_frame=630[a];[1:v]trim=end_frame=630[b];\
[2:v]trim=end_frame=600[c];[a][b]xfade=transition=fade:duration=1:offset=20[v1];\
[v1][c]xfade=transition=fade:duration=1:offset=40[v2];\
[v2][3:v]overlay=enable='between(n,$at,$last)':shortest=1[v];\
[0:a]atrim=end=21[sa];[1:a]atrim=end=21[sb];[2:a]atrim=end=20[sc];\
[sa][sb]acrossfade=d=1[s1];[s1][sc]acrossfade=d=1[s2];[4:a]adelay=20000|20000[fx];\
[s2][fx][5:a]amix=inputs=3:duration=first:normalize=0[a]" \
    -map "[v]" -map "[a]" -frames:v $FRAMES -c:v mjpeg -q:v 3 -c:a pcm_s16le ffmpeg.avi
  if command -v melt >/dev/null; then
    # Pictures are read through Qt, without a display here.
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    local blank=()
    [ "$at" -gt 0 ] && blank=(-blank $((at - 1)))
    measure melt melt.log melt -silent -profile atsc_480p_30 \
      s1.avi in=0 out=629 s2.avi in=0 out=629 -mix 30 -mixer luma -mixer mix:-1 \
      s3.avi in=0 out=599 -mix 30 -mixer luma -mixer mix:-1 \
      -track "${blank[@]}" title.png in=0 out=$((frames - 1)) \
      -track -blank 599 fx.wav \
      -track music.wav in=0 out=1799 \
      -transition composite a_track=0 b_track=1 in=$at out=$last \
      -transition mix a_track=0 b_track=2 always_active=1 \
      -transition mix a_track=0 b_track=3 always_active=1 \
      -consumer avformat:melt.avi vcodec=mjpeg qscale=3 acodec=pcm_s16le \
      width=720 height=480 progressive=1 frame_rate_num=30 frame_rate_den=1 real_time=-2 || true
  else
    echo "melt     not installed: skipped (apt-get install melt)"
  fi

  # Only a maker that wrote every picture counts.
  for f in orvik ffmpeg melt; do
    [ -f $f.secs ] || continue
    n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 $f.avi 2>/dev/null || true)
    printf '%-8s %s pictures, %s\n' $f "${n:-no}" \
      "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
        -of csv=p=0 $f.avi 2>/dev/null || true)"
    if [ "${n:-0}" != "$FRAMES" ]; then
      echo "$f: not counted (its file does not hold $FRAMES pictures; see $f.log)"
      tail -3 $f.log || true
      rm -f $f.secs
    fi
  done
  python3 - <<'PY'
import os
secs = {n: float(open(n + ".secs").read()) for n in ("orvik", "ffmpeg", "melt") if os.path.exists(n + ".secs")}
for other in ("ffmpeg", "melt"):
    if other in secs and "orvik" in secs:
        print(f"orvik / {other}: {secs[other] / secs['orvik']:.2f} x the pictures per second")
PY
}

# The benchmark edit: a title over 4 s of the first clip; most pictures are
# the tapes' own.
run_case "benchmark edit" 30 120
# Every picture rendered: the title over the whole movie.
run_case "every picture rendered" 0 1800
