#!/usr/bin/env bash
# Makes the simulator's sample videos (sim/videos/*.mp4), which are checked in: small H.264 MP4s
# from FFmpeg's test sources, so no encoder is needed to build or test. Byte-identical on every
# run with the same FFmpeg and x264 (one thread, bit-exact flags, no metadata).
#   sample_faststart.mp4  320x180, 15 fps, 4 s, index (moov) before the frames ("faststart")
#   sample_moov_end.mp4   320x180, 15 fps, 5 s, index after the frames (as cameras write them)
#   sample_unknown_codec.mp4    the first with its sample entry renamed "tlv1": a container every
#                        reader opens, with a codec no decoder knows
# Needs Debian's ffmpeg (with libx264) and python3.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/sim/videos"
mkdir -p "$out"
encode() {  # source, output, extra flags...
  local src="$1" dst="$2"
  shift 2
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$src" -c:v libx264 -profile:v main \
    -preset veryslow -crf 32 -pix_fmt yuv420p -g 15 -threads 1 -x264-params threads=1 \
    -map_metadata -1 -fflags +bitexact -flags:v +bitexact "$@" "$dst"
}
encode "testsrc2=size=320x180:rate=15:duration=4" "$out/sample_faststart.mp4" -movflags +faststart
encode "testsrc=size=320x180:rate=15:duration=5" "$out/sample_moov_end.mp4"
python3 - "$out/sample_faststart.mp4" "$out/sample_unknown_codec.mp4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"avc1", data.find(b"stsd"))  # the sample entry's four-character code
assert at > 0, "no avc1 sample entry"
data[at:at + 4] = b"tlv1"
open(sys.argv[2], "wb").write(data)
PY
ls -l "$out"
