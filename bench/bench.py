"""Runs the benchmark's cases of cases.py: builds what it times unless given
a build folder, makes the images, checks dusk's output, times every case's
commands and prints the table and the verdicts. bench/run.sh is its entry
point; see there for the settings."""

import json
import os
import re
import shlex
import shutil
import statistics
import string
import subprocess
import sys
from pathlib import Path

import cases
from entries import (BEST, MEDIAN, PPMGEN_SUFFIXES, AtMost, Expected, Installed, PythonScript,
                     SameAsDusk, Time, Unchanged)
from expected_output import matches

SOURCE = Path(__file__).resolve().parent.parent
BUILT = ('dusk', 'reference', 'static_dusk', 'wasm_dusk', 'clang_dusk', 'clang_portable_dusk',
         'copy')
# Where the wasi preset's build installs its npm package.
WASM_PREFIX = Path('build/wasi/npm/installed')
FIELDS = ('input', 'factor', 'dusk_output', 'source')
# Each command runs in rounds of this many runs, taking turns with the
# others.
ROUND_RUNS = 3


def fail(message):
    sys.exit(f'bench: {message}')


def fields_of(line):
    return [name for _, name, _, _ in string.Formatter().parse(line) if name is not None]


def check_table():
    """Every name that an entry uses is one that the table defines, so that a
    slip shows now and not after the timing."""
    problems = []
    case_names = [case.name for case in cases.CASES]
    for name in {name for name in case_names if case_names.count(name) > 1}:
        problems.append(f'two cases named {name!r}')
    numbers = []
    shared = set(BUILT) | set(FIELDS) | set(cases.PROGRAMS)
    for case in cases.CASES:
        where = f'case {case.name!r}'
        for clash in set(case.programs) & shared:
            problems.append(f'{where}: program {clash!r} is named already')
        known = shared | set(case.programs)
        for required in ('cat', 'dusk'):
            if required not in case.commands:
                problems.append(f'{where}: no {required!r} command')
        problems += fields_problems(where, case.commands, known)
        if 'dusk_output' in fields_of(case.commands.get('dusk', '')):
            problems.append(f'{where}: the dusk command reads its own output')
        if not isinstance(case.repeat, int) or case.repeat < 1:
            problems.append(f'{where}: repeat {case.repeat!r} is not a count')
        problems += checks_problems(where, case.input, case.checks, known)
        for verdict in case.verdicts:
            numbers.append(verdict.number)
            for name in verdict.names():
                if name not in case.commands:
                    problems.append(f'{where}: verdict {verdict.number}: no command {name!r}')
            if isinstance(verdict, AtMost) and verdict.on not in (BEST, MEDIAN):
                problems.append(f'{where}: verdict {verdict.number}: no statistic {verdict.on!r}')
    for checked in cases.CHECKED_ONLY:
        problems += checks_problems(f'image {checked.input.ppmgen!r}', checked.input,
                                    checked.checks, shared)
    numbers += [verdict.number for verdict in cases.OVERALL]
    if sorted(numbers) != list(range(1, len(numbers) + 1)):
        problems.append(f'verdicts numbered {sorted(numbers)}, not 1 to {len(numbers)}')
    if problems:
        fail('cases.py: ' + '\n  '.join(problems))


def fields_problems(where, commands, known):
    return [f'{where}: command {name!r}: no field {{{unknown}}}'
            for name, line in commands.items() for unknown in set(fields_of(line)) - known]


def checks_problems(where, image, checks, known):
    problems = []
    words = image.ppmgen.split()
    if len(words) not in (5, 6) or words[0] not in PPMGEN_SUFFIXES:
        problems.append(f'{where}: ppmgen {image.ppmgen!r}: not FORM WIDTH HEIGHT MAXVAL '
                        'PATTERN [SEED]')
    for check in checks:
        if not isinstance(check, (Expected, Unchanged, SameAsDusk)):
            problems.append(f'{where}: {check!r} is no check')
        if isinstance(check, SameAsDusk):
            problems += fields_problems(where, check.commands, known)
        for factor in getattr(check, 'factors', ()):
            try:
                float(factor)
            except ValueError:
                problems.append(f'{where}: {type(check).__name__}: factor {factor!r}')
    return problems


def run(command, **options):
    """Runs COMMAND (a list, or a shell command line) in the working folder,
    ending the benchmark if it fails."""
    shell = isinstance(command, str)
    result = subprocess.run(command, shell=shell, **options)
    if result.returncode != 0:
        shown = command if shell else shlex.join(command)
        fail(f'{shown}: exit status {result.returncode}')
    return result


def output_of(command):
    return run(command, stdout=subprocess.PIPE).stdout


def build():
    """The bench preset's programs in build/bench; unless BENCH_STATIC_DUSK
    names another, the static preset's dusk; unless BENCH_CLANG_DUSK and
    BENCH_CLANG_PORTABLE_DUSK name others, the dusk of the bench-clang and
    bench-clang-portable presets, where clang is installed; and unless
    BENCH_WASM_DUSK names another, the wasi preset's dusk.wasm as its npm
    package installs it, where the WebAssembly toolchain is installed."""
    quiet = {'stdout': subprocess.DEVNULL, 'cwd': SOURCE}
    run(['cmake', '--preset', 'bench'], **quiet)
    run(['cmake', '--build', '--preset', 'bench', '--target', 'dusk', 'ppmgen', 'reference_dim',
         'filtered_copy'], **quiet)
    if not os.environ.get('BENCH_STATIC_DUSK'):
        run(['cmake', '--preset', 'static'], **quiet)
        run(['cmake', '--build', '--preset', 'static'], **quiet)
    for variable, preset in (('BENCH_CLANG_DUSK', 'bench-clang'),
                             ('BENCH_CLANG_PORTABLE_DUSK', 'bench-clang-portable')):
        if not os.environ.get(variable) and shutil.which('clang++'):
            run(['cmake', '--preset', preset], **quiet)
            run(['cmake', '--build', '--preset', preset, '--target', 'dusk'], **quiet)
    if not os.environ.get('BENCH_WASM_DUSK'):
        if subprocess.run(['cmake', '--preset', 'wasi'], stderr=subprocess.DEVNULL,
                          **quiet).returncode == 0:
            run(['cmake', '--build', '--preset', 'wasi'], **quiet)
            packed = SOURCE / 'build' / 'wasi' / 'npm' / 'packed'
            run(['packaging/pack-npm.sh', 'build/wasi', str(packed)], **quiet)
            run(['packaging/install-npm.sh', str(next(packed.glob('dusk-ppm-*.tgz'))),
                 str(WASM_PREFIX)], **quiet)
    return SOURCE / 'build' / 'bench'


def built_elsewhere(variable, default, what):
    """The program that VARIABLE names, or else DEFAULT, or None, with a
    note, when there is none."""
    named = os.environ.get(variable)
    path = Path(named or default)
    if os.access(path, os.X_OK):
        return shlex.quote(str(path.resolve()))
    if named:
        fail(f'{variable}: no program {named}')
    print(f'bench: no {what} to time; set {variable} or build {default}')
    return None


def real_program(name):
    """The first NAME on the PATH that is not a script."""
    for folder in os.environ.get('PATH', '').split(os.pathsep):
        path = Path(folder or '.') / name
        if path.is_file() and os.access(path, os.X_OK):
            with open(path, 'rb') as program:
                if program.read(2) != b'#!':
                    return str(path)
    return None


def find(key, program, work):
    """The shell words that run PROGRAM, or None, with a note, when it is
    not installed."""
    found = None
    if isinstance(program, Installed):
        found = real_program(program.program)
        found = found and shlex.quote(found)
    elif isinstance(program, PythonScript):
        imports = f'import {", ".join(program.modules)}'
        for python in (shutil.which('python3'), '/usr/bin/python3'):
            if python and subprocess.run([python, '-c', imports],
                                         stderr=subprocess.DEVNULL).returncode == 0:
                script = work / f'{key}.py'
                script.write_text(program.script + '\n')
                found = f'{shlex.quote(python)} {shlex.quote(script.name)}'
                break
    if not found:
        print(f'bench: no {program.label}; apt-get install -y {program.package}')
    return found


def slug(name):
    return re.sub('[^A-Za-z0-9]+', '-', name).strip('-')


class Bench:
    def __init__(self, build_folder, runs):
        self.rounds = -(-runs // ROUND_RUNS)
        self.runs = self.rounds * ROUND_RUNS
        self.programs = {
            'dusk': shlex.quote(str(build_folder / 'dusk')),
            'reference': shlex.quote(str(build_folder / 'reference_dim')),
            'copy': shlex.quote(str(build_folder / 'filtered_copy')),
            'static_dusk': built_elsewhere('BENCH_STATIC_DUSK', 'build/static/dusk',
                                           'static dusk'),
            'wasm_dusk': built_elsewhere('BENCH_WASM_DUSK', WASM_PREFIX / 'bin' / 'dusk',
                                         'dusk.wasm (cmake --workflow --preset wasi)'),
            'clang_dusk': built_elsewhere('BENCH_CLANG_DUSK', 'build/bench-clang/dusk',
                                          'dusk built by clang'),
            'clang_portable_dusk': built_elsewhere(
                'BENCH_CLANG_PORTABLE_DUSK', 'build/bench-clang-portable/dusk',
                "dusk built by clang on other C libraries' stream paths"),
        }
        self.ppmgen = build_folder / 'ppmgen'
        self.work = build_folder / 'bench-images'
        self.work.mkdir(parents=True, exist_ok=True)
        os.chdir(self.work)
        for key, program in cases.PROGRAMS.items():
            self.programs[key] = find(key, program, self.work)
        for case in cases.CASES:
            for key, program in case.programs.items():
                self.programs[key] = find(key, program, self.work)

    def fill(self, template, image, factor, dusk_output=None):
        """TEMPLATE filled in, or None when a program it runs is missing."""
        values = dict(self.programs, input=image.file, factor=factor, dusk_output=dusk_output,
                      source=shlex.quote(str(SOURCE)))
        if any(values[name] is None for name in fields_of(template)):
            return None
        return template.format(**values)

    def make_images(self):
        print(f'making test images in {self.work}')
        images = [case.input for case in cases.CASES]
        images += [checked.input for checked in cases.CHECKED_ONLY]
        for image in dict.fromkeys(images):
            path = Path(image.file)
            if not path.exists():
                # Named only once whole, so that an interrupted run leaves no
                # half image for the next to take.
                part = Path(f'{image.file}.part')
                with open(part, 'wb') as out:
                    run([str(self.ppmgen), *image.ppmgen.split()], stdout=out)
                part.rename(path)

    def check(self, image, check):
        dusk = self.programs['dusk']
        if isinstance(check, Expected):
            source = Path(image.file).read_bytes()
            for factor in check.factors:
                plain = '-plain ' if check.plain else ''
                arguments = f'{plain}{factor} {image.file}'
                if not matches(source, output_of(f'{dusk} {arguments}'), factor, check.plain):
                    fail(f'dusk {arguments}: output differs from the independent computation')
        elif isinstance(check, Unchanged):
            if output_of(f'{dusk} 1.0 {image.file}') != Path(image.file).read_bytes():
                fail(f'1.0 changed {image.file}')
        elif isinstance(check, SameAsDusk):
            for factor in check.factors:
                expected = output_of(f'{dusk} {factor} {image.file}')
                for name, template in check.commands.items():
                    line = self.fill(template, image, factor)
                    if line is not None and output_of(line) != expected:
                        fail(f'{name} {line} differs from dusk')

    def check_outputs(self):
        print("checking dusk's output")
        for case in cases.CASES:
            for check in case.checks:
                self.check(case.input, check)
        for checked in cases.CHECKED_ONLY:
            for check in checked.checks:
                self.check(checked.input, check)

    def commands(self, case):
        """The case's command lines that can run, by name, its dusk's output
        made first for the commands that copy it."""
        dusk_output = None
        if any('dusk_output' in fields_of(line) for line in case.commands.values()):
            dusk_output = f'{slug(case.name)}.dusk-output'
            dusk = self.fill(case.commands['dusk'], case.input, case.factor)
            with open(dusk_output, 'wb') as out:
                run(dusk, stdout=out)
        lines = {}
        for name, template in case.commands.items():
            line = self.fill(template, case.input, case.factor, dusk_output)
            if line is None:
                continue
            if case.repeat > 1:
                line = (f'i=0; while [ $i -lt {case.repeat} ]; do i=$((i + 1)); {line}; done')
            lines[name] = line
        return lines

    def time(self, lines):
        """Each command's times: each timed run is one sh running a script of
        the command, its output read through a pipe as it would be in use;
        hyperfine would otherwise subtract its own estimate of a shell's
        start, which on a busy machine can exceed a whole run and leave a
        best time of nothing. The runs go in rounds of a few of each command
        in turn, so that a spell of other work on the machine falls on all
        of them alike and not on whichever ran through it."""
        scripts = []
        for i, line in enumerate(lines.values()):
            Path(f'command{i}.sh').write_text(f'{line} | cat >/dev/null\n')
            scripts.append(f'sh command{i}.sh')
        pooled = [[] for _ in scripts]
        for _ in range(self.rounds):
            run(['hyperfine', '--shell=none', '--warmup', '1', '--runs', str(ROUND_RUNS),
                 '--export-json', 'times.json', *scripts], stdout=subprocess.DEVNULL)
            for i, result in enumerate(json.loads(Path('times.json').read_text())['results']):
                pooled[i] += result['times']
        return {name: Time(min(times), statistics.median(times), peak_mib(line))
                for (name, line), times in zip(lines.items(), pooled)}

    def time_cases(self):
        print(f'timing ({self.runs} runs each)')
        return [self.time(self.commands(case)) for case in cases.CASES]


def peak_mib(line):
    """Peak resident memory of a command, in MiB, its output read through a
    pipe; for a loop, that of its largest process."""
    run(['sh', '-c', '/usr/bin/time -f %M -o peak.txt sh -c "$1" | cat >/dev/null', 'sh', line])
    return round(int(Path('peak.txt').read_text().split()[-1]) / 1024, 1)


def machine():
    model = ''
    with open('/proc/cpuinfo') as cpuinfo:
        for entry in cpuinfo:
            if entry.startswith('model name'):
                model = entry.split(':', 1)[1].strip()
                break
    with open('/proc/loadavg') as loadavg:
        load = ' '.join(loadavg.read().split()[:3])
    return f'{len(os.sched_getaffinity(0))} cores, {model}, load average {load}'


def report(runs, times_of_cases):
    print()
    print(machine())
    print(f"""Best and median of {runs} runs, output read through a pipe (| cat >/dev/null);
x cat and x dusk are the median over cat's and over dusk's. reference is
reference_dim, dusk's three row passes with nothing else, fused pass its one
pass from bytes to bytes. In the cases to P3 cat copies a file that holds
dusk's plain output, elsewhere the input.
""")
    print('| case | command | best | median | x cat | x dusk | peak memory |')
    print('|---|---|---:|---:|---:|---:|---:|')
    for case, times in zip(cases.CASES, times_of_cases):
        cat, dusk = times['cat'].median, times['dusk'].median
        for name, time in times.items():
            print(f'| {case.name} | {name} | {time.best:.3f} s | {time.median:.3f} s | '
                  f'{time.median / cat:.2f} | {time.median / dusk:.2f} | {time.peak:.1f} MiB |')
    print()
    verdicts = [(verdict.number, verdict.judge(times))
                for case, times in zip(cases.CASES, times_of_cases) for verdict in case.verdicts]
    verdicts += [(verdict.number, verdict.judge_all(times_of_cases)) for verdict in cases.OVERALL]
    for _, line in sorted(verdicts):
        print(line)


def main():
    sys.stdout.reconfigure(line_buffering=True)
    check_table()
    if len(sys.argv) > 1:
        build_folder = Path(sys.argv[1]).resolve()
        if not build_folder.is_dir():
            fail(f'no folder {sys.argv[1]}')
    else:
        build_folder = build()
    for program in ('dusk', 'ppmgen', 'reference_dim', 'filtered_copy'):
        if not os.access(build_folder / program, os.X_OK):
            fail(f'no {build_folder / program}: build BUILD_DIR with -DDUSK_BUILD_BENCHMARKS=ON')
    bench = Bench(build_folder, int(os.environ.get('BENCH_RUNS', '15')))
    bench.make_images()
    bench.check_outputs()
    report(bench.runs, bench.time_cases())


if __name__ == '__main__':
    main()
