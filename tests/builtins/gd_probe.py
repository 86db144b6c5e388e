"""Independent reader of the images TNBGD writes, on Python's standard library.

gd_probe.py FILE [X,Y ...] prints the format and size ("PNG 8 6"); a GIF adds
its frame count and whether it loops; for a PNG each X,Y adds the pixel there
as "R,G,B,A", decoded here with zlib.
"""
import struct
import sys
import zlib


def png_rows(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette, alpha = 8, [], [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    assert interlace == 0, "interlaced PNG"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = channels * depth
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(b"".join(idat))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line

    def pixel(x, y):
        line = rows[y]
        if colour == 3:
            per = 8 // depth
            index = (line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
            r, g, b = palette[index]
            return r, g, b, alpha[index] if index < len(alpha) else 255
        values = line[x * channels:(x + 1) * channels]
        if colour == 2:
            return tuple(values) + (255,)
        if colour == 6:
            return tuple(values)
        grey = values[0]
        return grey, grey, grey, values[1] if colour == 4 else 255

    return width, height, pixel


def gif_info(data):
    assert data[:6] in (b"GIF87a", b"GIF89a"), "not a GIF"
    width, height, flags = struct.unpack("<HHB", data[6:11])
    pos = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    frames, loops = 0, False

    def skip_blocks(pos):
        while data[pos]:
            pos += data[pos] + 1
        return pos + 1

    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            if data[pos + 1] == 0xFF and data[pos + 3:pos + 14] == b"NETSCAPE2.0":
                loops = True
            pos = skip_blocks(pos + 2)
        elif data[pos] == 0x2C:
            frames += 1
            local = data[pos + 9]
            pos += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0)
            pos = skip_blocks(pos + 1)
        else:
            raise AssertionError("bad GIF block")
    return width, height, frames, loops


def jpeg_size(data):
    assert data[:2] == b"\xff\xd8", "not a JPEG"
    pos = 2
    while True:
        marker, length = data[pos + 1], struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[pos + 5:pos + 9])
            return width, height
        pos += 2 + length


def wbmp_size(data):
    assert data[0] == 0 and data[1] == 0, "not a WBMP"
    pos, values = 2, []
    for _ in range(2):
        value = 0
        while True:
            byte = data[pos]
            pos += 1
            value = (value << 7) | (byte & 0x7F)
            if not byte & 0x80:
                break
        values.append(value)
    return values[0], values[1], len(data) - pos


def main():
    data = open(sys.argv[1], "rb").read()
    if data[:4] == b"\x89PNG":
        width, height, pixel = png_rows(data)
        words = ["PNG", str(width), str(height)]
        for point in sys.argv[2:]:
            x, y = (int(v) for v in point.split(","))
            words.append(",".join(str(v) for v in pixel(x, y)))
    elif data[:3] == b"GIF":
        width, height, frames, loops = gif_info(data)
        words = ["GIF", str(width), str(height), "frames=%d" % frames, "loops" if loops else "once"]
    elif data[:2] == b"\xff\xd8":
        words = ["JPEG"] + [str(v) for v in jpeg_size(data)]
    else:
        width, height, body = wbmp_size(data)
        words = ["WBMP", str(width), str(height), "bytes=%d" % body]
    print(" ".join(words))


main()
