"""The benchmark's cases, each one entry of CASES: its input image, the
checks of dusk's output on it, the commands timed on it and the verdicts on
their times. bench.py makes the images, runs the checks, times the commands
and prints the table and the verdicts from these entries alone, after
checking that every name they use is one they define. entries.py tells what
each kind of entry means and which fields a command line may hold.

The raw cases are judged against reference_dim, which does what dusk's
structure asks of every row and nothing else, on the medians: how fast the
kernel copies, and so cat, varies from machine to machine and run to run,
while the passes over 32-bit samples cost the same to both. The cases that
only cat can anchor (plain input and output, start-up) are judged on the
best of each command's runs: noise only ever adds time.
"""

from entries import (BEST, MEDIAN, AtMost, AtMostBeside, AtMostConfined, Case, Checked, Expected, FasterThan,
                     Image, Installed, PeakAboveCat, PythonScript, SameAsDusk, Unchanged)

# The comparison tools, in the order in which missing ones are named.
PROGRAMS = {
    'vips': Installed('vips', 'libvips', 'libvips-tools'),
    'gm': Installed('gm', 'GraphicsMagick', 'graphicsmagick'),
    'magick': Installed('convert', 'ImageMagick', 'imagemagick'),
    'pillow': PythonScript(
        ('numpy', 'PIL'),
        'import sys, numpy; from PIL import Image; a = numpy.asarray(Image.open(sys.argv[1])); '
        "Image.fromarray((a * float(sys.argv[2])).astype(numpy.uint8))"
        ".save(sys.stdout.buffer, 'PPM')",
        'Pillow and numpy', 'python3-pil python3-numpy'),
}

UNCHANGED = Unchanged()
CLANG_BUILDS = {
    'clang dusk': '{clang_dusk} {factor} {input}',
    'clang dusk, portable streams': '{clang_portable_dusk} {factor} {input}',
}
SAME_AS_DUSK = SameAsDusk(
    {
        'reference': '{reference} {factor} {input}',
        'fused reference': '{reference} -fused {factor} {input}',
        'static dusk': '{static_dusk} {factor} {input}',
        **CLANG_BUILDS,
    },
    factors=('0.5', '0.3'))
# For plain input, which reference_dim does not read.
CLANG_SAME_AS_DUSK = SameAsDusk(CLANG_BUILDS, factors=('0.5', '0.3'))

# cat, the least that the result takes (one pass from bytes to bytes), the
# three passes of dusk's structure, and dusk.
RAW = {
    'cat': 'cat {input}',
    'fused pass': '{reference} -fused {factor} {input}',
    'reference': '{reference} {factor} {input}',
    'dusk': '{dusk} {factor} {input}',
}
CAT_AND_DUSK = {'cat': 'cat {input}', 'dusk': '{dusk} {factor} {input}'}
# dusk confines itself on Linux, and the Linux kernel charges any filtered
# process for its filter, whatever the filter holds: a copy of the input with
# and without a filter of one instruction gives that price, which the
# verdicts marked AtMostConfined add to the reference that they hold dusk to.
FILTER_PRICE = {'copy': '{copy} {input}', 'copy, filtered': '{copy} -filtered {input}'}
# cat copies a file holding dusk's plain output, so that both move the same
# amount through the pipe.
TO_PLAIN = {'cat': 'cat {dusk_output}', 'dusk': '{dusk} -plain {factor} {input}'}
TOOLS = {
    'vips': '{vips} linear {input} .ppm {factor} 0 --uchar',
    'gm': '{gm} convert {input} -operator All Multiply {factor} ppm:-',
    'ImageMagick': '{magick} {input} -evaluate Multiply {factor} ppm:-',
}

# dusk as people build it from source elsewhere, beside the release's GCC
# build: by clang with glibc (clang on Linux), and by clang on the stream
# paths of a C library without lumrex's fast ones (standing in for macOS
# and FreeBSD; musl has the read-ahead path, as WASI's C library).
CLANG = {
    'dusk, clang': '{clang_dusk} {factor} {input}',
    'dusk, clang, portable streams': '{clang_portable_dusk} {factor} {input}',
}
CLANG_TO_PLAIN = {name: line.replace('{factor}', '-plain {factor}')
                  for name, line in CLANG.items()}


def clang_verdicts(first, what):
    """The verdicts on the clang builds of a case: the same time as the
    GCC build, within noise, and a quarter more on the portable streams."""
    return (AtMost(first, f'clang build, {what}', command='dusk, clang', against='dusk',
                   label='the GCC build', on=MEDIAN, most=1.10),
            AtMost(first + 1, f'clang build on portable streams, {what}',
                   command='dusk, clang, portable streams', against='dusk',
                   label='the GCC build', on=MEDIAN, most=1.25))


# The start-up case runs each program this many times per timed run.
STARTS = 300

# dusk built for WebAssembly, as its npm package runs it under Node.js, with
# Node.js's own start beside, which the verdicts take off its time, and a
# copy by Node.js (bench/node_copy.js) that reads the same input and writes
# as many bytes as dusk, the same way: what Node.js itself pays to move them.
NODE = {'node': Installed('node', 'Node.js', 'nodejs')}
NODE_COPY = '{node} {source}/bench/node_copy.js {dusk_output}'
WASM = {**CAT_AND_DUSK, 'node -e 0': '{node} -e 0', 'node copy': f'{NODE_COPY} {{input}}',
        'dusk.wasm': '{wasm_dusk} {factor} {input}'}
# The same with the input through a pipe too, as in `cat big.ppm | dusk 0.5 |
# cat`, and with plain output (cat copies a file of the same text).
WASM_THROUGH_PIPES = {
    'cat': 'cat {input}',
    'dusk': 'cat {input} | {dusk} {factor}',
    'node -e 0': '{node} -e 0',
    'node copy': f'cat {{input}} | {NODE_COPY}',
    'dusk.wasm': 'cat {input} | {wasm_dusk} {factor}',
}
WASM_TO_PLAIN = {**TO_PLAIN, 'node -e 0': '{node} -e 0', 'node copy': f'{NODE_COPY} {{input}}',
                 'dusk.wasm': '{wasm_dusk} -plain {factor} {input}'}
WASM_STARTS = 20


def wasm_case(name, image, number, what, commands=WASM):
    """A WebAssembly case and its verdict: dusk.wasm, its time less
    Node.js's own start, at most twice the native dusk's and what Node.js's
    copy of the same bytes takes after its start, on the medians."""
    return Case(name, Image(image), programs=NODE, commands=commands,
                verdicts=(AtMostBeside(number, f'WebAssembly, {what}', command='dusk.wasm',
                                       less='node -e 0', against='dusk', on=MEDIAN,
                                       most=2.0),))


CASES = (
    Case(
        'P6 6000x4000 8-bit',
        Image('P6 6000 4000 255 picture 1'),
        checks=(UNCHANGED, SAME_AS_DUSK),
        commands={**RAW, **FILTER_PRICE, **CLANG, **TOOLS,
                  'Pillow+numpy': '{pillow} {input} {factor}'},
        verdicts=(AtMostConfined(6, 'raw 8-bit', against='reference', label='the reference',
                                 on=MEDIAN, most=1.05),
                  FasterThan(8, 'raw 8-bit', than='vips', label='libvips', least=4),
                  *clang_verdicts(15, 'raw 8-bit'))),
    Case(
        'P6 3000x2000 16-bit',
        Image('P6 3000 2000 65535 picture 2'),
        checks=(Expected(('0.5', '0.3', '1.0')), UNCHANGED, SAME_AS_DUSK),
        commands={**RAW, **FILTER_PRICE, **CLANG},
        verdicts=(AtMostConfined(7, 'raw 16-bit', against='reference', label='the reference',
                                 on=MEDIAN, most=1.05),
                  *clang_verdicts(17, 'raw 16-bit'))),
    Case(
        'P6 6000x4000 8-bit to P3',
        Image('P6 6000 4000 255 picture 1'),
        # GraphicsMagick writes the plain form for quality 0 (it ignores
        # -compress).
        commands={
            **TO_PLAIN,
            **CLANG_TO_PLAIN,
            'gm': '{gm} convert {input} -operator All Multiply {factor} -quality 0 ppm:-',
        },
        verdicts=(AtMost(1, 'plain output, 8-bit', against='cat', on=BEST, most=2.0),
                  FasterThan(3, 'plain output', than='gm', label='GraphicsMagick', least=3),
                  *clang_verdicts(19, 'plain output'))),
    Case(
        'P6 3000x2000 16-bit to P3',
        Image('P6 3000 2000 65535 picture 2'),
        commands=TO_PLAIN,
        verdicts=(AtMost(2, 'plain output, 16-bit', against='cat', on=BEST, most=2.0),)),
    Case(
        'P3 2000x1500',
        Image('P3 2000 1500 255 random 3'),
        checks=(Expected(('0.5', '0.3', '1.0')), Expected(('0.5', '1.0'), plain=True),
                CLANG_SAME_AS_DUSK),
        commands={**CAT_AND_DUSK, **CLANG, **TOOLS},
        verdicts=clang_verdicts(21, 'P3')),
    # Plain input as real writers make it (lines of at most 70 characters),
    # at the sizes where reading the text is most of the work.
    Case(
        'P3 3000x2000 8-bit',
        Image('P3 3000 2000 255 random 10'),
        checks=(Expected(('0.5',)),),
        commands=CAT_AND_DUSK,
        verdicts=(AtMost(9, 'plain input, P3 8-bit', against='cat', on=BEST, most=1.5),)),
    Case(
        'P3 2000x1500 16-bit',
        Image('P3 2000 1500 65535 random 11'),
        checks=(Expected(('0.5',)),),
        commands=CAT_AND_DUSK,
        verdicts=(AtMost(10, 'plain input, P3 16-bit', against='cat', on=BEST, most=1.5),)),
    Case(
        'P2 4000x3000 8-bit',
        Image('P2 4000 3000 255 random 12'),
        checks=(Expected(('0.5',)), CLANG_SAME_AS_DUSK),
        commands={**CAT_AND_DUSK, **CLANG},
        verdicts=(AtMost(11, 'plain input, P2 8-bit', against='cat', on=BEST, most=1.5),
                  *clang_verdicts(23, 'P2'))),
    Case(
        'P6 200x20000 8-bit',
        Image('P6 200 20000 255 random 5'),
        checks=(UNCHANGED, SAME_AS_DUSK),
        commands={**RAW, **FILTER_PRICE},
        verdicts=(AtMostConfined(5, 'short rows, 200x20000', against='reference',
                                 label='the reference', on=MEDIAN, most=1.05),)),
    Case(
        f'{STARTS} runs on P6 64x64',
        Image('P6 64 64 255 picture 6'),
        checks=(Expected(('0.5', '0.3', '1.0')), Expected(('0.5', '1.0'), plain=True),
                SAME_AS_DUSK),
        repeat=STARTS,
        commands={**CAT_AND_DUSK, 'dusk, static': '{static_dusk} {factor} {input}',
                  **FILTER_PRICE},
        verdicts=(AtMostConfined(4, f'start-up, {STARTS} runs', against='cat', on=BEST,
                                 most=1.0),)),
    wasm_case('P6 6000x4000 8-bit, WebAssembly', 'P6 6000 4000 255 picture 1', 13, 'raw 8-bit'),
    wasm_case('P6 3000x2000 16-bit, WebAssembly', 'P6 3000 2000 65535 picture 2', 14,
              'raw 16-bit'),
    wasm_case('P3 2000x1500, WebAssembly', 'P3 2000 1500 255 random 3', 25, 'plain input, P3'),
    wasm_case('P6 6000x4000 8-bit through pipes, WebAssembly', 'P6 6000 4000 255 picture 1', 26,
              'raw 8-bit through pipes', commands=WASM_THROUGH_PIPES),
    wasm_case('P6 3000x2000 16-bit to P3, WebAssembly', 'P6 3000 2000 65535 picture 2', 27,
              'plain output, 16-bit', commands=WASM_TO_PLAIN),
    Case(
        f'{WASM_STARTS} runs on P6 64x64, WebAssembly',
        Image('P6 64 64 255 picture 6'),
        repeat=WASM_STARTS,
        programs=NODE,
        commands={name: line for name, line in WASM.items() if name != 'node copy'}),
)

# PAM input against the same picture as P6 or P5, which ppmgen draws alike:
# dusk on the PAM image (its note on an alpha channel left out put aside)
# and dusk on the other, whose outputs are the same. A PAM image with alpha
# holds more bytes than the same picture as P6 or P5, so its verdict is
# against a picture as wide as it in bytes, the same picture beside it for
# information.
def pam_case(name, image, number, what, against, same_bytes=None):
    """A PAM case: dusk on IMAGE, at most 1.05 x dusk on the file AGAINST
    (or on SAME_BYTES, an image of as many bytes), on the medians."""
    commands = {'cat': 'cat {input}', 'dusk': '{dusk} {factor} {input} 2>/dev/null',
                'dusk, same picture': f'{{dusk}} {{factor}} {against}'}
    if same_bytes:
        commands['dusk, same bytes'] = f'{{dusk}} {{factor}} {same_bytes}'
    judged = 'dusk, same bytes' if same_bytes else 'dusk, same picture'
    label = f'{"as many bytes" if same_bytes else "the same picture"} as {against[:2]}'
    return Case(name, Image(image),
                checks=(SameAsDusk({'dusk, same picture': commands['dusk, same picture']},
                                   factors=('0.5', '1.0')),),
                commands=commands,
                verdicts=(AtMost(number, what, against=judged, label=label, on=MEDIAN,
                                 most=1.05),))


PAM_CASES = (
    pam_case('P7 RGB 6000x4000 8-bit', 'P7:RGB 6000 4000 255 picture 1', 28, 'PAM RGB input',
             'P6-6000-4000-255-picture-1.ppm'),
    pam_case('P7 GRAYSCALE 6000x4000 8-bit', 'P7:GRAYSCALE 6000 4000 255 picture 1', 29,
             'PAM GRAYSCALE input', 'P5-6000-4000-255-picture-1.pgm'),
    pam_case('P7 RGB_ALPHA 6000x4000 8-bit', 'P7:RGB_ALPHA 6000 4000 255 picture 1', 30,
             'PAM RGB_ALPHA input, per byte', 'P6-6000-4000-255-picture-1.ppm',
             'P6-8000-4000-255-picture-1.ppm'),
    pam_case('P7 GRAYSCALE_ALPHA 6000x4000 8-bit', 'P7:GRAYSCALE_ALPHA 6000 4000 255 picture 1',
             31, 'PAM GRAYSCALE_ALPHA input, per byte', 'P5-6000-4000-255-picture-1.pgm',
             'P5-12000-4000-255-picture-1.pgm'),
    pam_case('P7 RGB_ALPHA 3000x2000 16-bit', 'P7:RGB_ALPHA 3000 2000 65535 picture 2', 32,
             'PAM RGB_ALPHA 16-bit input, per byte', 'P6-3000-2000-65535-picture-2.ppm',
             'P6-4000-2000-65535-picture-2.ppm'),
)
CASES += PAM_CASES

# Smaller images for the check of the plain output, whose independent
# computation in Python is slow: every number width, rows of one line and of
# many.
CHECKED_ONLY = (
    Checked(Image('P6 700 300 255 random 7'),
            (Expected(('0.5', '0.3', '1.0')), Expected(('0.5', '1.0'), plain=True),
             SAME_AS_DUSK)),
    Checked(Image('P6 300 200 65535 random 8'),
            (Expected(('0.5', '1.0'), plain=True), SAME_AS_DUSK)),
    Checked(Image('P6 5 900 1000 random 9'),
            (Expected(('0.5', '1.0'), plain=True), SAME_AS_DUSK)),
    # The images that the PAM cases are timed against, which no case of
    # their own makes.
    *(Checked(Image(image), ()) for image in (
        'P5 6000 4000 255 picture 1', 'P6 8000 4000 255 picture 1',
        'P5 12000 4000 255 picture 1', 'P6 4000 2000 65535 picture 2')),
)

# The verdicts over all the cases.
OVERALL = (PeakAboveCat(12, 'memory', most=4),)
