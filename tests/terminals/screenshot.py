"""Screenshots of a virtual X server: read from xwd's dump format, cropped,
and written as PNG for the matrix's evidence."""

import struct
import subprocess
import time
import zlib
from array import array


class Image:
    """Pixels as 0xRRGGBB integers, row by row."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def crop(self, x, y, width, height):
        x = max(0, x)
        y = max(0, y)
        width = min(width, self.width - x)
        height = min(height, self.height - y)
        out = array("I")
        for row in range(y, y + height):
            start = row * self.width + x
            out.extend(self.pixels[start:start + width])
        return Image(width, height, out)

    def write_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for pixel in self.pixels[y * self.width:(y + 1) * self.width]:
                raw += bytes(((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def parse_xwd(data):
    """A ZPixmap dump of 24 or 32 bits a pixel, as xwd writes for a TrueColor
    screen."""
    fields = struct.unpack(">25I", data[:100])
    header_size = fields[0]
    pixmap_format, depth = fields[2], fields[3]
    width, height = fields[4], fields[5]
    byte_order = fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colours = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth not in (24, 32):
        raise ValueError("unsupported xwd dump: format %d, depth %d, %d bits a pixel" %
                         (pixmap_format, depth, bits_per_pixel))
    if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
        raise ValueError("unsupported colour masks")
    start = header_size + colours * 12
    step = bits_per_pixel // 8
    little = byte_order == 0
    raw = bytearray()
    for y in range(height):
        offset = start + y * bytes_per_line
        raw += data[offset:offset + width * step]
    if step == 3:
        # Widened to four bytes a pixel, the fourth zero.
        wide = bytearray(width * height * 4)
        for channel in range(3):
            wide[channel::4] = raw[channel::3] if little else raw[2 - channel::3]
        raw = wide
        little = True
    pixels = array("I")
    pixels.frombytes(bytes(raw))
    if little != (array("I", [1]).tobytes()[0] == 1):
        pixels.byteswap()
    if step == 4:
        # Some emulators (st) draw through an ARGB visual: the fourth byte
        # is their alpha, not colour.
        pixels = array("I", (p & 0xFFFFFF for p in pixels))
    return Image(width, height, pixels)


def take(display, window=None):
    """A window of an X display, or the whole screen."""
    which = ["-id", window] if window else ["-root"]
    for attempt in range(3):
        result = subprocess.run(["xwd"] + which + ["-silent", "-display", display],
                                capture_output=True, timeout=30)
        # A window being re-created while it resizes can make one try fail.
        if result.returncode == 0 or attempt == 2:
            break
        time.sleep(0.2)
    result.check_returncode()
    return parse_xwd(result.stdout)
