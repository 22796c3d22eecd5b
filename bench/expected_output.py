"""dusk's output worked out on its own, to check dusk's against: every
sample dimmed as (floor(factor * 65536) * s) >> 16, written raw or, in the
plain form, as the numbers of each row separated by blanks, a line feed
instead where a line would pass 70 characters, and a line feed after each
row. Headers here hold no comments."""

import sys
from array import array


def parse(data):
    """The header's four fields and the offset of the data."""
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return fields, i + 1


def plain_rows(samples, width):
    """The plain form's data, written here one number at a time."""
    out = []
    per_row = 3 * width
    for start in range(0, len(samples), per_row):
        line = ''
        for s in samples[start:start + per_row]:
            word = str(s)
            if not line:
                line = word
            elif len(line) + 1 + len(word) > 70:
                out.append(line)
                line = word
            else:
                line += ' ' + word
        out.append(line)
    return ''.join(line + '\n' for line in out).encode()


def big_endian_words(data):
    words = array('H', data)
    if sys.byteorder == 'little':
        words.byteswap()
    return words


def samples_of(source):
    """The header's fields and the samples of a PPM or PGM image, a grey
    sample spread to three as dusk writes it."""
    (magic, width, height, maxval), start = parse(source)
    if magic == b'P3':
        samples = list(map(int, source[start:].split()))
    elif magic == b'P2':
        samples = [s for s in map(int, source[start:].split()) for _ in range(3)]
    elif int(maxval) < 256:
        samples = list(source[start:])
    else:
        samples = list(big_endian_words(source[start:]))
    return (width, height, maxval), samples


def matches(source, output, factor, plain):
    """Whether OUTPUT is dusk's output for SOURCE at FACTOR (a decimal
    string), in the plain form if PLAIN."""
    (width, height, maxval), samples = samples_of(source)
    fixed = int(float(factor) * 65536)
    dimmed = [(fixed * s) >> 16 for s in samples]
    if plain:
        expected = plain_rows(dimmed, int(width))
    elif int(maxval) < 256:
        expected = bytes(dimmed)
    else:
        expected = big_endian_words(dimmed).tobytes()
    header, start = parse(output)
    return (header == [b'P3' if plain else b'P6', width, height, maxval]
            and output[start:] == expected)
