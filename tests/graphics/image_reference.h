// Outside references for the image tests: a PNG reader written from the PNG format with Python's
// zlib, and a GIF writer with its own LZW coder. Both print or take plain data so that tests
// compare pixels made without our decoders.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace imgref {

// Decodes every PNG named on the command line; prints one line per file:
// "<name> <width> <height> <hex of the pixels as bytes blue, green, red, alpha>".
// 16-bit samples become (v * 255 + 32895) >> 16, grey below 8 bits v * 255 / (2^depth - 1); a tRNS
// chunk gives alpha 0 to the matching grey or RGB samples and per-entry alpha to palettes.
inline const char* kPngReaderPy = R"PY(
import sys, zlib, struct

def decode(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos, idat, plte, trns = 8, b'', None, None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if zlib.crc32(kind + body) != struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0]:
            raise ValueError('bad CRC')
        pos += 12 + n
        if kind == b'IHDR': w, h, depth, ctype, _, _, inter = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE': plte = body
        elif kind == b'tRNS': trns = body
        elif kind == b'IDAT': idat += body
        elif kind == b'IEND': break
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = channels * depth
    step = max(1, bits // 8)

    def unfilter(off, pw, ph):
        stride = (pw * bits + 7) // 8
        rows, prev = [], bytearray(stride)
        for _ in range(ph):
            kind, line = raw[off], bytearray(raw[off + 1:off + 1 + stride])
            off += 1 + stride
            for i in range(stride):
                a = line[i - step] if i >= step else 0
                b = prev[i]
                c = prev[i - step] if i >= step else 0
                if kind == 1: line[i] = (line[i] + a) & 255
                elif kind == 2: line[i] = (line[i] + b) & 255
                elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(bytes(line))
            prev = line
        return rows, off

    def samples(row, n):
        if depth == 8: return list(row[:n])
        if depth == 16: return [row[2 * i] << 8 | row[2 * i + 1] for i in range(n)]
        per, mask = 8 // depth, (1 << depth) - 1
        return [(row[i // per] >> (8 - depth * (i % per + 1))) & mask for i in range(n)]

    def scale(v):
        if depth == 16: return (v * 255 + 32895) >> 16
        return v * 255 // ((1 << depth) - 1)

    def key(i):  # a 16-bit sample of the tRNS chunk
        return trns[2 * i] << 8 | trns[2 * i + 1]

    def pixel(s):
        if ctype == 0:
            g = scale(s[0])
            return (g, g, g, 0 if trns is not None and s[0] == key(0) else 255)
        if ctype == 2:
            r, g, b = (scale(v) for v in s)
            clear = trns is not None and s[0] == key(0) and s[1] == key(1) and s[2] == key(2)
            return (b, g, r, 0 if clear else 255)
        if ctype == 3:
            i = s[0]
            r, g, b = plte[3 * i:3 * i + 3]
            return (b, g, r, trns[i] if trns is not None and i < len(trns) else 255)
        if ctype == 4:
            g = scale(s[0])
            return (g, g, g, scale(s[1]))
        r, g, b, a = (scale(v) for v in s)
        return (b, g, r, a)

    out = [[None] * w for _ in range(h)]
    passes = [(0, 0, 1, 1)] if inter == 0 else [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                                                 (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    off = 0
    for x0, y0, dx, dy in passes:
        pw = (w - x0 + dx - 1) // dx if w > x0 else 0
        ph = (h - y0 + dy - 1) // dy if h > y0 else 0
        if pw == 0 or ph == 0: continue
        rows, off = unfilter(off, pw, ph)
        for j, row in enumerate(rows):
            s = samples(row, pw * channels)
            for i in range(pw):
                out[y0 + j * dy][x0 + i * dx] = pixel(s[i * channels:(i + 1) * channels])
    return w, h, bytes(v for row in out for p in row for v in p)

for path in sys.argv[1:]:
    w, h, pixels = decode(open(path, 'rb').read())
    print(path, w, h, pixels.hex())
)PY";

// Writes GIFs from pairs of arguments, a path and the JSON description of the file to write there
// (many files in one run):
// {"screen": [w, h], "global": [[r, g, b], ...] or null, "background": index,
//  "extensions": [[code, [bytes...]], ...] (before the image),
//  "image": {"left", "top", "width", "height", "pixels": [indices], "local": colours or null,
//            "interlace": bool},
//  "more": a second image description or null, "min_code": LZW minimum code size or null}
inline const char* kGifWriterPy = R"PY(
import sys, json, struct

def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    size = min_size + 1
    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8
    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1
    table, next_code = reset()
    emit(clear)
    word = b''
    for k in indices:
        grown = word + bytes([k])
        if grown in table:
            word = grown
            continue
        emit(table[word])
        table[grown] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        if next_code >= 4000:
            emit(clear)
            table, next_code = reset()
            size = min_size + 1
        word = bytes([k])
    if word:
        emit(table[word])
    emit(end)
    if nbits:
        out.append(acc & 255)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b'\x00')

def table_bits(colours):
    n = 1
    while (1 << n) < len(colours): n += 1
    return n

def colour_table(colours):
    n = table_bits(colours)
    padded = colours + [[0, 0, 0]] * ((1 << n) - len(colours))
    return n, b''.join(bytes(c) for c in padded)

def image(desc, min_code):
    flags, table = 0, b''
    if desc.get('local'):
        n, table = colour_table(desc['local'])
        flags |= 0x80 | (n - 1)
    if desc.get('interlace'): flags |= 0x40
    w, h, pixels = desc['width'], desc['height'], desc['pixels']
    if desc.get('interlace'):
        order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]
        pixels = [pixels[y * w + x] for y in order for x in range(w)]
    head = b',' + struct.pack('<HHHHB', desc['left'], desc['top'], w, h, flags)
    colours = desc.get('local') or layout.get('global') or [[0, 0, 0], [0, 0, 0]]
    size = min_code or max(2, table_bits(colours))
    return head + table + lzw(pixels, size)

for path, text in zip(sys.argv[1::2], sys.argv[2::2]):
    layout = json.loads(text)
    w, h = layout['screen']
    out = bytearray(b'GIF89a')
    flags, table = 0, b''
    if layout.get('global'):
        n, table = colour_table(layout['global'])
        flags = 0x80 | 0x70 | (n - 1)
    out += struct.pack('<HHBBB', w, h, flags, layout.get('background', 0), 0) + table
    for code, data in layout.get('extensions', []):
        out += bytes([0x21, code, len(data)]) + bytes(data) + b'\x00'
    out += image(layout['image'], layout.get('min_code'))
    if layout.get('more'):
        out += image(layout['more'], layout.get('min_code'))
    out += b';'
    open(path, 'wb').write(out)
)PY";

struct Image {
    int32_t width = -1, height = -1;
    std::string pixels;  // bytes blue, green, red, alpha
};

// The reference reading of each PNG, by path.
inline std::map<std::string, Image> ReadPngs(const std::vector<std::string>& paths) {
    int status = 0;
    std::string text = cltest::RunPython(kPngReaderPy, paths, &status);
    std::map<std::string, Image> out;
    if (status != 0) return out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
        if (c == std::string::npos) continue;
        Image image;
        image.width = std::stoi(line.substr(a + 1, b - a - 1));
        image.height = std::stoi(line.substr(b + 1, c - b - 1));
        std::string hex = line.substr(c + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            image.pixels.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out[line.substr(0, a)] = image;
    }
    return out;
}

}  // namespace imgref
