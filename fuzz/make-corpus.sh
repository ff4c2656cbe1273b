#!/usr/bin/env bash
# Writes the seed corpus of the media fuzz target into DIR: a small valid file of each kind the
# decoders tell apart (made here with ffmpeg, heif-enc, exiftool and python), and the hostile
# files of the host's tests (tests/host/hostile/fixtures/, the one copy of them). Each seed
# starts with the byte that picks its extension.
# Usage: fuzz/make-corpus.sh DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: make-corpus.sh DIR}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The target's extension table, in its order.
extensions=(jpg heic png tif dng nef webp mp4 mov)

# seed FILE NAME: FILE as the seed NAME, behind the byte of FILE's extension.
seed() {
  local ext="${1##*.}" i
  ext="${ext,,}"
  for i in "${!extensions[@]}"; do
    if [ "${extensions[$i]}" = "$ext" ]; then
      { printf "\\x$(printf %02x "$i")"; cat "$1"; } >"$out/$2"
      return
    fi
  done
  echo "make-corpus: no extension byte for $1" >&2
  return 1
}

ff() { ffmpeg -nostdin -v error -y "$@"; }
cd "$work"

# Images, each with the orientation tag its format can carry.
ff -f lavfi -i testsrc2=s=48x32 -frames:v 1 -q:v 10 photo.jpg
exiftool -q -overwrite_original -Orientation#=6 -DateTimeOriginal="2024:05:01 10:20:30" \
  -OffsetTimeOriginal="+02:00" -Make=Vellora photo.jpg
ff -f lavfi -i testsrc2=s=32x24 -frames:v 1 -pix_fmt rgba photo.png
exiftool -q -overwrite_original -Orientation#=6 photo.png
ff -f lavfi -i testsrc2=s=32x24 -frames:v 1 photo.tif
exiftool -q -overwrite_original -Orientation#=8 photo.tif
ff -f lavfi -i testsrc2=s=32x24 -frames:v 1 -c:v libwebp photo.webp
exiftool -q -overwrite_original -Orientation#=3 photo.webp
ff -f lavfi -i testsrc2=s=64x64 -frames:v 1 square.png
heif-enc -q 20 -o photo.heic square.png >/dev/null

# Camera raw: a TIFF directory whose reduced-resolution image is the JPEG preview, as camera
# files carry it.
ff -f lavfi -i testsrc2=s=32x24 -frames:v 1 -q:v 12 preview.jpg
python3 - preview.jpg photo.dng <<'PY'
import struct, sys
preview = open(sys.argv[1], "rb").read()
make = b"NIKON CORPORATION\0"
entries = [(0x00FE, 4, 1, 1), (0x0103, 3, 1, 6), (0x010F, 2, len(make), None),
           (0x0112, 3, 1, 6), (0x0201, 4, 1, None), (0x0202, 4, 1, len(preview))]
directory_end = 8 + 2 + len(entries) * 12 + 4
make_offset, preview_offset = directory_end, directory_end + len(make)
body = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    if tag == 0x010F: value = make_offset
    if tag == 0x0201: value = preview_offset
    if kind == 3: body += struct.pack("<HHIHH", tag, kind, count, value, 0)
    else: body += struct.pack("<HHII", tag, kind, count, value)
body += struct.pack("<I", 0) + make + preview
open(sys.argv[2], "wb").write(body)
PY
cp photo.dng photo.nef

# Videos: H.264 in MP4 with a creation time, Motion JPEG and PCM sound in QuickTime.
ff -f lavfi -i testsrc2=s=32x32:d=0.2 -c:v libx264 -pix_fmt yuv420p \
  -metadata creation_time=2024-05-01T10:20:30Z clip.mp4
ff -f lavfi -i testsrc2=s=24x16:d=0.04 -f lavfi -i sine=d=0.04:sample_rate=8000 \
  -c:v mjpeg -q:v 12 -c:a pcm_s16le -shortest clip.mov

for file in photo.jpg photo.png photo.tif photo.webp photo.heic photo.dng photo.nef clip.mp4 \
  clip.mov; do
  seed "$file" "seed-${file/./-}"
done
for file in "$here"/../tests/host/hostile/fixtures/*; do
  [[ "$file" == *.md ]] && continue
  seed "$file" "hostile-$(basename "$file")"
done
