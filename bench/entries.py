"""The kinds of entry that make up the benchmark's table in cases.py.

A command line is a shell command that writes its result on standard output,
with fields in braces that bench.py fills in for each case:

  {input}        the case's input image, a file name in the working folder
  {factor}       the case's dim factor
  {dusk_output}  a file holding what the case's dusk command writes, made
                 before the timing, for a command that only copies it
  {source}       the top of the source tree
  {dusk}, {reference}, {static_dusk}, {wasm_dusk}
                 the built dusk, reference_dim, the fully static dusk and
                 dusk.wasm as its npm package runs it under Node.js
  {copy}         filtered_copy, which copies a file with or without
                 (-filtered) a seccomp filter of one instruction
  {clang_dusk}, {clang_portable_dusk}
                 dusk built by clang, and by clang on the stream paths of
                 the C libraries that lumrex has no fast path for
  and the name of each program in PROGRAMS or in the case's own programs.

A command whose program is not installed (or, for the programs built
beside dusk, not built) is left out of the timing.
"""

from dataclasses import dataclass, field
from typing import NamedTuple, Optional

BEST = 'best'
MEDIAN = 'median'
STATISTIC_WORDS = {BEST: 'the best runs', MEDIAN: 'medians'}

PPMGEN_SUFFIXES = {'P1': '.pbm', 'P2': '.pgm', 'P3': '.ppm', 'P4': '.pbm', 'P5': '.pgm',
                   'P6': '.ppm',
                   **{f'P7:{tuple_type}': '.pam'
                      for tuple_type in ('RGB', 'GRAYSCALE', 'BLACKANDWHITE', 'RGB_ALPHA',
                                         'GRAYSCALE_ALPHA', 'BLACKANDWHITE_ALPHA')}}


class Time(NamedTuple):
    """One command's timed runs, in seconds, and its peak memory in MiB."""
    best: float
    median: float
    peak: float


@dataclass(frozen=True)
class Installed:
    """A program found on the PATH: timed when installed, named when not. A
    wrapper script in front of a program would add its own start-up to the
    timings, so only a real program counts."""
    program: str
    label: str
    package: str


@dataclass(frozen=True)
class PythonScript:
    """A Python script run by a python3 that can import the modules."""
    modules: tuple
    script: str
    label: str
    package: str


@dataclass(frozen=True)
class Image:
    """An input image, made by ppmgen from these arguments."""
    ppmgen: str

    @property
    def file(self):
        words = self.ppmgen.split()
        return '-'.join(words) + PPMGEN_SUFFIXES[words[0]]


@dataclass(frozen=True)
class Expected:
    """dusk's output (with -plain, its plain output) at each factor is the
    one worked out independently in expected_output.py."""
    factors: tuple
    plain: bool = False


@dataclass(frozen=True)
class Unchanged:
    """Factor 1.0 passes the image through unchanged, byte for byte."""


@dataclass(frozen=True)
class SameAsDusk:
    """Each command writes dusk's output at each factor, byte for byte."""
    commands: dict
    factors: tuple


def verdict_word(ok):
    return 'met' if ok else 'NOT met'


@dataclass(frozen=True)
class AtMost:
    """COMMAND takes at most MOST times as long as AGAINST, on the statistic
    ON, with the time of LESS (a start-up timed beside) taken off COMMAND's
    first. LABEL names AGAINST in the verdict."""
    number: int
    what: str
    against: str
    on: str
    most: float
    command: str = 'dusk'
    label: Optional[str] = None
    less: Optional[str] = None

    def names(self):
        return [name for name in (self.command, self.against, self.less) if name]

    def ratio(self, times, statistic, against):
        def value(name):
            return getattr(times[name], statistic)
        taken = value(self.command) - (value(self.less) if self.less else 0)
        return taken / value(against)

    def judge(self, times):
        head = f'{self.number}. {self.what}:'
        missing = [name for name in self.names() if name not in times]
        if missing:
            return f'{head} no {missing[0]} timed'
        timed = self.command + (f' (less {self.less})' if self.less else '')
        label = self.label or self.against
        ratio = self.ratio(times, self.on, self.against)
        line = (f'{head} {timed} {ratio:.2f} x {label} on {STATISTIC_WORDS[self.on]} '
                f'(at most {self.most:.2f}): {verdict_word(ratio <= self.most)}; ')
        if self.against == 'cat':
            other = MEDIAN if self.on == BEST else BEST
            return line + f'on {STATISTIC_WORDS[other]} {self.ratio(times, other, "cat"):.2f}'
        against_to_cat = getattr(times[self.against], self.on) / getattr(times['cat'], self.on)
        return line + (f'x cat: {timed} {self.ratio(times, self.on, "cat"):.2f}, '
                       f'{label} {against_to_cat:.2f}')


@dataclass(frozen=True)
class AtMostConfined(AtMost):
    """AtMost, with what the Linux kernel charges any filtered process added
    to AGAINST's time: the time of FILTERED (a copy of the input under a
    seccomp filter of one instruction) less that of UNFILTERED (the same
    copy without it), on the same statistic, and never below nothing. The
    plain comparison with AGAINST is printed beside, for information."""
    filtered: str = 'copy, filtered'
    unfiltered: str = 'copy'

    def names(self):
        return super().names() + [self.filtered, self.unfiltered]

    def price(self, times, statistic):
        return max(0.0, getattr(times[self.filtered], statistic) -
                   getattr(times[self.unfiltered], statistic))

    def judge(self, times):
        head = f'{self.number}. {self.what}:'
        missing = [name for name in self.names() if name not in times]
        if missing:
            return f'{head} no {missing[0]} timed'
        label = self.label or self.against
        against = getattr(times[self.against], self.on)
        price = self.price(times, self.on)
        ratio = self.ratio(times, self.on, self.against) * against / (against + price)
        plain = self.ratio(times, self.on, self.against)
        return (f'{head} {self.command} {ratio:.2f} x {label} and the price of a filter '
                f'({price * 1000:.2f} ms) on {STATISTIC_WORDS[self.on]} '
                f'(at most {self.most:.2f}): {verdict_word(ratio <= self.most)}; '
                f'{plain:.2f} x {label} alone')


@dataclass(frozen=True)
class AtMostBeside(AtMost):
    """AtMost, where what BESIDE takes (a program that moves the same bytes
    the same way, on the same runtime), less LESS, is added to MOST times
    AGAINST's time: COMMAND less LESS takes at most MOST x AGAINST plus
    BESIDE less LESS, never below nothing."""
    beside: str = 'node copy'

    def names(self):
        return super().names() + [self.beside]

    def judge(self, times):
        head = f'{self.number}. {self.what}:'
        missing = [name for name in self.names() if name not in times]
        if missing:
            return f'{head} no {missing[0]} timed'

        def value(name):
            return getattr(times[name], self.on)
        label = self.label or self.against
        taken = value(self.command) - value(self.less)
        moving = max(0.0, value(self.beside) - value(self.less))
        limit = self.most * value(self.against) + moving
        return (f'{head} {self.command} (less {self.less}) {taken * 1000:.1f} ms on '
                f'{STATISTIC_WORDS[self.on]}, at most {self.most:.2f} x {label} '
                f'({value(self.against) * 1000:.1f} ms) and {self.beside} (less {self.less}, '
                f'{moving * 1000:.1f} ms): {taken / limit:.2f} of it, '
                f'{verdict_word(taken <= limit)}; {taken / value(self.against):.2f} x {label} '
                'alone')


@dataclass(frozen=True)
class FasterThan:
    """COMMAND is at least LEAST times as fast as THAN on medians, THAN being
    a program named LABEL, which may not be installed."""
    number: int
    what: str
    than: str
    label: str
    least: float
    command: str = 'dusk'

    def names(self):
        return [self.command, self.than]

    def judge(self, times):
        head = f'{self.number}. {self.what}:'
        if self.than not in times:
            return f'{head} no {self.label} to compare with'
        speedup = times[self.than].median / times[self.command].median
        return (f'{head} {self.command} {speedup:.1f} x faster than {self.label} '
                f'(at least {self.least}): {verdict_word(speedup >= self.least)}')


@dataclass(frozen=True)
class PeakAboveCat:
    """In no case does dusk's peak memory pass cat's by more than MOST MiB."""
    number: int
    what: str
    most: float

    def judge_all(self, times_of_cases):
        worst = max(times['dusk'].peak - times['cat'].peak for times in times_of_cases)
        return (f'{self.number}. {self.what}: dusk at most {worst:.1f} MiB above cat (a few): '
                f'{verdict_word(worst <= self.most)}')


@dataclass(frozen=True)
class Case:
    """One benchmark case: its input, the checks of the output on it, the
    commands timed on it (by name, in the order of the printed table; every
    case has a cat and a dusk, which the table's ratios are taken over) and
    the verdicts on their times. REPEAT runs each command that many times in
    a loop in one timed run. PROGRAMS adds programs that only this case runs,
    as in PROGRAMS of cases.py."""
    name: str
    input: Image
    commands: dict
    checks: tuple = ()
    verdicts: tuple = ()
    factor: str = '0.5'
    repeat: int = 1
    programs: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Checked:
    """An image that is only checked, not timed."""
    input: Image
    checks: tuple
