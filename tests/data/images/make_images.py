#!/usr/bin/env python3
"""Writes the PNG fixtures of the image decoder tests: legal files in the less common layouts
(interlaced, 16-bit, 1-bit grey, palette) that the decoder's size checks must still accept."""
import struct
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(name, w, h, depth, colour, interlace, pixel, palette=None):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]

    def row_bytes(xs, y):
        bits = ''.join(format(v, '0%db' % depth) for x in xs for v in pixel(x, y)[:channels])
        bits += '0' * (-len(bits) % 8)
        return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

    raw = b''
    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                  (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            xs = list(range(x0, w, dx))
            if not xs:
                continue
            for y in range(y0, h, dy):
                raw += b'\0' + row_bytes(xs, y)
    else:
        for y in range(h):
            raw += b'\0' + row_bytes(range(w), y)
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0,
                                                             interlace))
    if palette:
        out += chunk(b'PLTE', palette)
    out += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(name, 'wb') as f:
        f.write(out)


png('interlaced_rgba16.png', 13, 11, 16, 6, 1, lambda x, y: (x * 5000, y * 5000, 65535, 40000))
png('interlaced_grey1.png', 17, 9, 1, 0, 1, lambda x, y: ((x + y) % 2,))
png('palette4.png', 7, 5, 4, 3, 0, lambda x, y: ((x + y) % 3,), palette=bytes([255, 0, 0, 0, 255, 0,
                                                                             0, 0, 255]))

# 1x1 RGBA whose pixel data inflates to 4 MiB: its size is in limits, its data is not.
with open('inflates_past_1x1.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(b'\0' * (4 << 20), 9)) + chunk(b'IEND', b''))
