#!/usr/bin/env bash
# A phone's footage made into a movie for sharing: a 60 s 1080p30 H.264/AAC
# clip filmed upright (rotation metadata: 90 degrees), cut into three pieces
# joined by two dissolves with a title over the first, made to 1080p30 MP4 by
# `orvik make-movie --preset 1080p30` and by ffmpeg's filter graph at the same
# encoder settings (libx264 veryfast, CRF 28 = orvik's quality 50; AAC
# 128 kb/s at 48 kHz), one after the other in this run. Prints each one's
# pictures per second and peak memory, and how many times real time
# `orvik detect-scenes` (beside ffmpeg's scdet filter) goes through the clip.
# Asserts nothing.
#
# Usage: [CLIP_SECONDS=60] [KEEP=1] bench/scripts/phone-movie.sh [ORVIK]
# (default build/release/bin/orvik, else build/bench/bin/orvik)
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_setup phone-movie.sh "${1:-}" build/release/bin/orvik build/bench/bin/orvik
export ORVIK_HOME=$work/home QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$work"

SECONDS_LONG=${CLIP_SECONDS:-60}
RATE=30
CLIP=$((SECONDS_LONG * RATE))
# The pieces (the clip's own frames) and the dissolves between them.
A=$((CLIP * 35 / 100))
B=$((CLIP * 70 / 100))
FADE=30
TITLE=$((CLIP / 4 < 120 ? CLIP / 4 : 120))

# The phone's clip: upright 1920 x 1080 pictures stored landscape, with the
# turn in the stream's display matrix, and a tone that changes every second.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=$RATE" \
  -f lavfi -i "aevalsrc='0.3*sin(2*PI*(300+100*mod(floor(t)\,5))*t)':s=48000:c=stereo" \
  -t "$SECONDS_LONG" -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p \
  -c:a aac -b:a 128k shot.mp4
# (the turn is kept when the streams are copied, not when encoding)
ffmpeg -nostdin -v error -y -i shot.mp4 -c copy -metadata:s:v:0 rotate=90 phone.mp4
convert -size 1920x1080 xc:none -fill "rgba(0,0,64,0.5)" -draw "rectangle 0,760 1919,980" \
  -fill white -font DejaVu-Sans -pointsize 140 -gravity center -annotate +0+330 "Orvik" title.png
convert title.png -define bmp:format=bmp3 -define bmp3:alpha=true title.bmp

printf '%-8s %s\n' clip "$(ffprobe -v error -select_streams v:0 -show_entries \
  stream=codec_name,width,height,r_frame_rate:stream_side_data=rotation -of csv=p=0 phone.mp4 |
  tr '\n' ' ') (the last figure: its turn)"

took() { # name command...: runs it, keeps its seconds and peak kB in name.secs and name.kb
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$name.time" "$@" >"$name.log" 2>&1 || {
    echo "$name failed:"
    tail -5 "$name.log"
    return 1
  }
  end=$(date +%s.%N)
  python3 -c "print($end - $start)" >"$name.secs"
  awk -F': ' '/Maximum resident/ {print $2}' "$name.time" >"$name.kb"
}

# The edit: three pieces, two dissolves, the title over the first piece's
# second to fifth second.
"$ORVIK" demo --small demo >/dev/null 2>&1
cat >edit.txt <<SCRIPT
select all
delete
insert scene $work/phone.mp4 0 $A at 0
insert scene $work/phone.mp4 $A $B at $A
insert transition 1 50500 $FADE at $((A - FADE / 2))
insert scene $work/phone.mp4 $B $CLIP at $((B - FADE))
insert transition 1 50500 $FADE at $((B - FADE - FADE / 2))
insert graphic $work/title.bmp $TITLE at 30 track 1
SCRIPT
"$ORVIK" edit demo/demo.orv edit.txt >/dev/null
# The movie's length in its frames, as orvik lays the dissolves.
FRAMES=$("$ORVIK" dump demo/demo.orv | awk '/^Duration:/ {print $2}')
echo "== making $FRAMES pictures of 1920x1080 to H.264/AAC MP4 ($(nproc) cores)"
took orvik "$ORVIK" make-movie --force --preset 1080p30 --quality 50 demo/demo.orv orvik.mp4 || true

# ffmpeg turns the pictures upright itself; fitted on black into 1920 x 1080.
a=$(python3 -c "print($A / $RATE)")
b=$(python3 -c "print($B / $RATE)")
end=$(python3 -c "print($CLIP / $RATE)")
d=$(python3 -c "print($FADE / $RATE)")
fit="scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1"
took ffmpeg ffmpeg -nostdin -v error -y -i phone.mp4 -loop 1 -framerate $RATE -i title.png \
  -filter_complex "[0:v]$fit,split=3[p][q][r];\
[p]trim=end=$a,setpts=PTS-STARTPTS[va];[q]trim=start=$a:end=$b,setpts=PTS-STARTPTS[vb];\
[r]trim=start=$b:end=$end,setpts=PTS-STARTPTS[vc];\
[va][vb]xfade=transition=fade:duration=$d:offset=$(python3 -c "print($a - $d)")[v1];\
[v1][vc]xfade=transition=fade:duration=$d:offset=$(python3 -c "print($b - 2 * $d)")[v2];\
[v2][1:v]overlay=enable='between(t,1,$(python3 -c "print(1 + $TITLE / $RATE)"))':shortest=1[v];\
[0:a]asplit=3[x][y][z];[x]atrim=end=$a,asetpts=PTS-STARTPTS[sa];\
[y]atrim=start=$a:end=$b,asetpts=PTS-STARTPTS[sb];[z]atrim=start=$b,asetpts=PTS-STARTPTS[sc];\
[sa][sb]acrossfade=d=$d[s1];[s1][sc]acrossfade=d=$d[a]" \
  -map "[v]" -map "[a]" -frames:v $FRAMES -c:v libx264 -preset veryfast -crf 28 \
  -pix_fmt yuv420p -c:a aac -b:a 128k -ar 48000 -movflags +faststart ffmpeg.mp4 || true

# The preview of the movie in real time, drawn at 1280 x 720 (the size a
# person who makes 720p movies has in Make Movie's format): pictures late
# and dropped, CPU time / wall time.
"$ORVIK" settings "Make movie/Video width" 1280 >/dev/null
"$ORVIK" settings "Make movie/Video height" 720 >/dev/null
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$ORVIK" play --stats --json demo/demo.orv >preview.json 2>preview.err ||
  { echo "preview failed:"; tail -3 preview.err; }

# Scene detection through the clip.
took detect "$ORVIK" detect-scenes --quiet phone.mp4 || true
took scdet ffmpeg -nostdin -v error -i phone.mp4 -an -vf scdet -f null - || true

python3 - "$FRAMES" "$SECONDS_LONG" <<'PY'
import os, subprocess, sys
frames, seconds = int(sys.argv[1]), float(sys.argv[2])
def figure(name):
    if not os.path.exists(name + ".secs"):
        return None
    return float(open(name + ".secs").read()), int(open(name + ".kb").read() or 0)
for name in ("orvik", "ffmpeg"):
    f = figure(name)
    if not f:
        print(f"{name:8s} failed")
        continue
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames,sample_rate",
                            "-of", "csv=p=0", name + ".mp4"], capture_output=True, text=True)
    made = " | ".join(probe.stdout.split())
    print(f"{name:8s} {frames / f[0]:7.1f} fps  {f[0]:7.2f} s  peak {f[1] / 1024:6.0f} MB  ({made})")
o, g = figure("orvik"), figure("ffmpeg")
if o and g:
    print(f"orvik / ffmpeg: {g[0] / o[0]:.2f} x the pictures per second, "
          f"{o[1] / max(g[1], 1):.2f} x the memory")
try:
    import json
    p = json.load(open("preview.json"))
    shown = max(p["frames"], 1)
    print(f"preview at 1280x720  {p['frames']} pictures, {p['late']} late "
          f"({100 * p['late'] / shown:.2f} %), {p['dropped']} dropped; "
          f"CPU/wall {p['cpu_seconds'] / max(p['wall_seconds'], 1e-9):.2f}")
    where = p.get("late_at", [])
    if where:
        print("  late at " + ", ".join(f"{l['second']:.2f} s ({l['behind_ms']:.0f} ms)"
                                       for l in where[:8]) + (" ..." if len(where) > 8 else ""))
except (OSError, ValueError, KeyError) as e:
    print(f"preview            failed ({e})")
for name, what in (("detect", "orvik detect-scenes"), ("scdet", "ffmpeg scdet")):
    f = figure(name)
    if f:
        print(f"{what:20s} {seconds / f[0]:6.2f} x real time  ({f[0]:.2f} s, "
              f"peak {f[1] / 1024:.0f} MB)")
    else:
        print(f"{what:20s} failed")
PY
