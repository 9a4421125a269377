#!/usr/bin/env python3
"""Makes host/win/telvane.ico (the Windows executable's icon, resource 101) from the application
icon assets/app/telvane.svg: each size is rendered by rsvg-convert and stored as PNG inside the
icon file. Run again after changing the SVG: python3 scripts/windows-icon.py"""
import os
import struct
import subprocess
import sys
import tempfile

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]


def main() -> int:
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    svg = os.path.join(root, "assets", "app", "telvane.svg")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "host", "win", "telvane.ico")
    images = []
    with tempfile.TemporaryDirectory() as tmp:
        for size in SIZES:
            png = os.path.join(tmp, f"{size}.png")
            subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png, svg],
                           check=True)
            with open(png, "rb") as f:
                images.append((size, f.read()))
    # ICONDIR, then one ICONDIRENTRY per image, then the PNG data.
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, png in images:
        edge = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    for _, png in images:
        data += png
    with open(out, "wb") as f:
        f.write(data)
    print(f"{out}: {len(images)} sizes, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
