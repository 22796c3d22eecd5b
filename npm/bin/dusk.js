#!/usr/bin/env -S ;dusk=\_sh\_-ec\_"(2>&-)||ulimit\_-n\_\$(ulimit\_-Hn);(2>&-)&&exec\_sh\_\"\$@\";for\_f\_do(sh)<\$f;done" node
':' //; if (ulimit -Sn 64) 2>/dev/null; then ulimit -Sn 64; else ulimit -Sn "$(ulimit -Hn)"; fi
':' //; [ "$(ulimit -n)" -ge 24 ] || { (echo "dusk: Node.js needs at least 24 open files, and the limit is $(ulimit -n)") >&2; exit 1; }
':' //; unset DUSK_IGNORED DUSK_OPEN; [ -r /proc/$$/status ] && while read -r key value; do [ "$key" = SigIgn: ] && export DUSK_IGNORED="$value" && break; done </proc/$$/status
':' //; [ -d /proc/$$/fd ] && export DUSK_OPEN= && for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ -r /proc/$$/fdinfo/$fd ] && while read -r key value; do [ "$key" = flags: ] && { [ $((0$value & 02000000)) = 0 ] && DUSK_OPEN="$DUSK_OPEN $fd"; break; }; done </proc/$$/fdinfo/$fd; done
':' //; exec node "$0" "$@"
// Runs dusk.wasm, dusk built for WebAssembly with WASI, as the command dusk:
// the same arguments, byte for byte, standard input, output and error as
// they are, closed ones included, and dusk's exit status. The module sees
// nothing of the file system: when it opens the file it is asked to read,
// the launcher opens that file here, as a native dusk would, and hands the
// module the one open file.
//
// The lines above are a shell's (a string and a comment to JavaScript): on
// a Unix system they run before Node.js, which sets every signal that its
// caller ignored back to its default and takes descriptors of its own as
// it starts. The first line has env run a shell that runs this file, alike
// where the system hands env the line's words as one (Linux) and where it
// splits them (macOS); npm's shims for Windows read it as `node`, with a
// variable to set that does nothing there (the `.cmd` shim would turn a
// `$1` in it into its own first argument, so the line names this file as
// the loop's `$f`). A shell such as dash or BusyBox's keeps the file that it
// reads at descriptor 10 or above, and saves descriptors there for its
// redirections: below that limit it cannot read this file, and a
// redirection fails, closes the descriptor or ends the shell. So the first
// shell tries a redirection in a subshell, where a failure ends only the
// subshell; where it fails, raises the soft limit on open files to the
// hard one; and where it still fails, hands this file to the second shell
// on its standard input, where the next lines end the run (-e ends the
// first shell with their status). Those lines raise the soft limit to 64,
// or to the hard limit where that is lower, for the shell's own
// descriptors (macOS's hard limit is unlimited, which it refuses as a soft
// one; Node.js raises the soft limit to the hard one as it starts), and
// end with dusk's one line where the limit is lower than Node.js needs,
// which ends in an assertion or a fault with fewer (its own descriptors,
// those of the launcher's writing thread, and the input). On Linux the
// next lines pass the signals that the caller ignored, as a mask, and the
// descriptors that it passed, which lack close-on-exec (the shell's own
// file has it), in DUSK_IGNORED and DUSK_OPEN.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Node.js warns on standard error that WASI is experimental; nothing but
// dusk's own messages may appear there.
process.removeAllListeners('warning');
const { WASI } = require('node:wasi');

// The errors of WASI's interface (wasi_snapshot_preview1) that opening a
// file may meet, by the names of the host's errors; the module's C library
// words each as the host's would.
const ERRNO = {
  EACCES: 2, EAGAIN: 6, EBUSY: 10, EFBIG: 22, EINTR: 27, EINVAL: 28, EIO: 29, EISDIR: 31,
  ELOOP: 32, EMFILE: 33, ENAMETOOLONG: 37, ENFILE: 41, ENODEV: 43, ENOENT: 44, ENOMEM: 48,
  ENOTDIR: 54, ENOTSUP: 58, ENXIO: 60, EOVERFLOW: 61, EPERM: 63, EROFS: 69, ESTALE: 72,
  ETXTBSY: 74,
};
const EBADF = 8;
const EILSEQ = 25;
const EPIPE = 64;
const ENOTCAPABLE = 76;
const FILETYPE_DIRECTORY = 3;
const ALL_RIGHTS = 0x1fffffffn;
// The folder that the module is given, and the number of the file it opens
// there, which the module's own numbering (its standard streams, then the
// folder) leaves free.
const FOLDER = 3;
const OPENED_FILE = 4;

// The library's options, each spelling taken from dusk's source when the
// package was built: whether it ends the run before any file is opened.
const ENDS_RUN = new Map(Object.entries(require('../options.json')));

// Where the file that dusk will open stands among the arguments: the second
// one that is not an option, unless it is "-" (standard input) or an option
// ends the run first. -1 when there is none.
function inputIndex(args) {
  const operands = [];
  let optionsEnded = false;
  for (const [i, arg] of args.entries()) {
    if (!optionsEnded && arg === '--') {
      optionsEnded = true;
      continue;
    }
    const option = optionsEnded ? undefined : /^--?(.*)$/.exec(arg)?.[1];
    if (ENDS_RUN.get(option)) return -1;
    if (!ENDS_RUN.has(option)) operands.push(i);
  }
  const i = operands[1];
  return i === undefined || args[i] === '-' ? -1 : i;
}

// The arguments as the system handed them over, as bytes: Node.js decodes
// them as UTF-8, with U+FFFD in place of a byte that does not decode, so a
// name decoded would lead to another file. On Linux the bytes are in
// /proc/self/cmdline, one argument after another, each ended by a NUL,
// whose last ones are the launcher's (Node.js, its options and the script
// come first). null where they cannot be had, or do not read as Node.js
// read them.
function argumentBytes(args) {
  let cmdline;
  try {
    cmdline = fs.readFileSync('/proc/self/cmdline');
  } catch {
    return null;
  }
  const words = [];
  for (let start = 0; start < cmdline.length;) {
    const end = cmdline.indexOf(0, start);
    if (end < 0) return null;
    words.push(cmdline.subarray(start, end));
    start = end + 1;
  }
  if (words.length < args.length) return null;
  const bytes = words.slice(words.length - args.length);
  return bytes.every((word, i) => word.toString() === args[i]) ? bytes : null;
}

// WASI's calls that give the module its arguments, `dusk` and then these
// bytes, where Node.js's own would give each as it decoded it.
function argumentCalls(words, memory) {
  const all = [Buffer.from('dusk'), ...words];
  const size = all.reduce((total, word) => total + word.length + 1, 0);
  return {
    args_sizes_get(count, bufferSize) {
      const view = new DataView(memory().buffer);
      view.setUint32(count, all.length, true);
      view.setUint32(bufferSize, size, true);
      return 0;
    },
    args_get(pointers, buffer) {
      const view = new DataView(memory().buffer);
      const bytes = new Uint8Array(memory().buffer);
      let at = buffer;
      for (const [i, word] of all.entries()) {
        view.setUint32(pointers + 4 * i, at, true);
        bytes.set(word, at);
        bytes[at + word.length] = 0;
        at += word.length + 1;
      }
      return 0;
    },
  };
}

// What the shell lines above learned of the caller: the signals it
// ignored, by their names, and the descriptors it passed, each undefined
// where it could not be learned (another system, or Node.js started
// without those lines, as npm's shims do on Windows).
function callerState() {
  const { DUSK_IGNORED: mask, DUSK_OPEN: open } = process.env;
  delete process.env.DUSK_IGNORED;
  delete process.env.DUSK_OPEN;
  const signals = Object.entries(os.constants.signals);
  const bits = mask === undefined ? undefined : BigInt(`0x${mask}`);
  return {
    ignored: bits === undefined ? undefined : new Set(
      signals.filter(([, number]) => (bits >> BigInt(number - 1)) & 1n).map(([name]) => name)),
    open: open === undefined ? undefined : new Set(open.split(' ').filter(Boolean).map(Number)),
  };
}

// Node.js ignores SIGPIPE and SIGXFSZ, and starts its debugger on SIGUSR1;
// a native dusk is ended by each, unless its caller ignored it. A signal
// that the caller ignored, which Node.js set back to its default, is
// caught and does nothing, but for the faults, which V8 catches for
// WebAssembly's memory, and those that cannot be caught.
function signalsAsCalled(ignored = new Set()) {
  const nothing = () => {};
  for (const name of ['SIGUSR1', 'SIGPIPE', 'SIGXFSZ']) {
    if (ignored.has(name)) continue;
    // The last listener gone, the signal has its default action again.
    process.on(name, nothing);
    process.removeListener(name, nothing);
  }
  const kept = ['SIGPIPE', 'SIGXFSZ', 'SIGKILL', 'SIGSTOP', 'SIGSEGV', 'SIGBUS', 'SIGILL', 'SIGFPE'];
  for (const name of ignored) if (!kept.includes(name)) process.on(name, nothing);
}

// Where `file`, a name (as bytes or as Node.js decoded it), leads through
// any links to a descriptor of this process, as /dev/fd/N, /proc/self/fd/N
// and /dev/stdin do on Linux: its number, or else undefined.
function descriptorNamed(file) {
  let name = Buffer.from(file);
  for (let links = 0; links < 40; ++links) {
    const slash = name.lastIndexOf('/');
    const last = name.subarray(slash + 1).toString('latin1');
    let folder;
    let target;
    try {
      const up = slash < 0 ? '.' : name.subarray(0, Math.max(slash, 1));
      folder = fs.realpathSync.native(up, 'buffer');
      const owner = /^\/proc\/(\d+)(?:\/task\/\d+)?\/fd$/.exec(folder.toString('latin1'))?.[1];
      if (Number(owner) === process.pid && /^\d+$/.test(last)) return Number(last);
      target = fs.readlinkSync(name, 'buffer');
    } catch {
      return undefined;
    }
    name = target[0] === 0x2f ? target : Buffer.concat([folder, Buffer.from('/'), target]);
  }
  return undefined;
}

// The module's calls on a standard descriptor that was closed fail as a
// native dusk's calls on a closed descriptor do.
function closingDescriptors(imports, closed) {
  const calls = {};
  for (const [call, original] of Object.entries(imports)) {
    if (!call.startsWith('fd_')) continue;
    calls[call] = (fd, ...rest) => (closed.includes(fd) ? EBADF : original(fd, ...rest));
  }
  return calls;
}

function wasiFor(args, options = {}) {
  return new WASI({ version: 'preview1', args, env: {}, returnOnExit: true, ...options });
}

// Opens `file`, the name's bytes (a Buffer), or where they could not be had
// the name as Node.js decoded it, for the module, as dusk itself opens its
// input: following links, by a path relative to the current folder, and a
// FIFO or device (/dev/stdin, a shell's <(...)) as it is. Either the open
// file, as the standard input of a WASI instance of its own whose calls the
// module's will be, or the host's error, as WASI numbers it.
function openForModule(file, memory, open) {
  // A name that did not decode, whose bytes are not to be had: U+FFFD
  // stands for a byte that Node.js could not read, and would open the file
  // whose name is that character.
  if (typeof file === 'string' && file.includes('\uFFFD')) return { errno: EILSEQ };
  // A descriptor that the caller did not pass is not open to a native dusk;
  // here it may be one of Node.js's own.
  const fd = open === undefined ? undefined : descriptorNamed(file);
  if (fd !== undefined && !open.has(fd)) return { errno: ERRNO.ENOENT };
  let opened;
  try {
    opened = fs.openSync(file, 'r');
  } catch (error) {
    return { errno: ERRNO[error.code] ?? ERRNO.EIO };
  }
  // A folder opens on some systems and not on others; dusk refuses it.
  if (fs.fstatSync(opened).isDirectory()) {
    fs.closeSync(opened);
    return { errno: ERRNO.EISDIR };
  }
  const wasi = wasiFor([], { stdin: opened });
  wasi.initialize({ exports: { memory } });
  return { calls: wasi.wasiImport };
}

// The calls of the one folder the module is given, "/", under which its C
// library finds every path, absolute or relative. The module opens one file
// in it, its input, which the launcher opens for it (openForModule); that
// file's calls go to the standard input of the instance that holds it.
function folderOfOneFile(wasiImport, memory, file, open) {
  let opened;
  const calls = {};
  for (const [call, original] of Object.entries(wasiImport)) {
    if (!call.startsWith('fd_') && !call.startsWith('path_')) continue;
    calls[call] = (fd, ...rest) => {
      if (fd === OPENED_FILE && opened !== undefined) return opened[call](0, ...rest);
      return fd === FOLDER ? ERRNO.EACCES : original(fd, ...rest);
    };
  }
  calls.fd_prestat_get = (fd, prestat) => {
    if (fd !== FOLDER) return wasiImport.fd_prestat_get(fd, prestat);
    const view = new DataView(memory().buffer);
    view.setUint8(prestat, 0); // a folder
    view.setUint32(prestat + 4, 1, true);
    return 0;
  };
  calls.fd_prestat_dir_name = (fd, text, length) => {
    if (fd !== FOLDER) return wasiImport.fd_prestat_dir_name(fd, text, length);
    new Uint8Array(memory().buffer, text, length).set(Buffer.from('/'));
    return 0;
  };
  const fdstatElsewhere = calls.fd_fdstat_get;
  calls.fd_fdstat_get = (fd, stat) => {
    if (fd !== FOLDER) return fdstatElsewhere(fd, stat);
    const view = new DataView(memory().buffer);
    view.setUint8(stat, FILETYPE_DIRECTORY);
    view.setUint16(stat + 2, 0, true);
    view.setBigUint64(stat + 8, ALL_RIGHTS, true);
    view.setBigUint64(stat + 16, ALL_RIGHTS, true);
    return 0;
  };
  calls.path_open = (fd, ...rest) => {
    if (fd !== FOLDER) return wasiImport.path_open(fd, ...rest);
    const result = rest.at(-1);
    const { errno, calls: fileCalls } = openForModule(file, memory(), open);
    if (errno !== undefined) return errno;
    opened = fileCalls;
    new DataView(memory().buffer).setUint32(result, OPENED_FILE, true);
    return 0;
  };
  return calls;
}

// Node.js gives standard input no right to be read when it is a folder
// (`dusk 0.5 < /`), where the host's own read fails as reading a folder.
function readingFolders(fdRead) {
  return (fd, ...rest) => {
    const errno = fdRead(fd, ...rest);
    const folder = errno === ENOTCAPABLE && fd <= 2 && fs.fstatSync(fd).isDirectory();
    return folder ? ERRNO.EISDIR : errno;
  };
}

// Node.js's WASI makes each of the module's writes at once, and a write into
// a full pipe waits there for the reader: into a pipe of the default 64 KiB,
// which Node.js gives no way to grow, each buffer that the module writes
// would wait for the reader to wake and take it, while the module could be
// making the next rows. So when standard output is a pipe, a thread of the
// launcher's (a Node.js worker), which takes as long to start as a short
// run lasts, writes there beside the module once it runs: whatever the
// module writes after that goes into a ring, which the thread writes to the
// pipe as the reader takes it, and the module waits only when the ring is
// full. Until the thread runs, the module's writes go out as Node.js makes
// them. The thread starts with the launcher when the input is a file of
// WRITER_FROM bytes or more; after that many bytes of output when the input
// is a smaller file (plain output is larger than its input); and at the
// first write of a pipe's worth when the input's size is unknown. The thread
// writes half a pipe at a time: such a write finds room while the reader
// takes the other half, so that the two go side by side, where a larger one
// fills the pipe and waits for the reader to empty it.
//
// A write that fails in the ring fails the module's next write, or its
// closing of standard output (how it learns of its last write); a write
// elsewhere first empties the ring, so that what goes to one place keeps its
// order.
const WRITER_FROM = 1 << 24;
const PIPE_BYTES = 1 << 16;
const RING_BYTES = 1 << 22;
const WRITE_PIECE_BYTES = PIPE_BYTES / 2;
// The ring's state, Int32 slots: bytes waiting, whether the writer runs,
// the error (as WASI numbers it) that ended it, and whether it may stop.
const WAITING = 0;
const RUNNING = 1;
const FAILED = 2;
const STOPPING = 3;
const RING_WRITER = `
const fs = require('node:fs');
const { workerData } = require('node:worker_threads');
const { ring, state, errnos, unknown } = workerData;
const bytes = new Uint8Array(ring);
const control = new Int32Array(state);
Atomics.store(control, ${RUNNING}, 1);
let tail = 0;
for (;;) {
  const waiting = Atomics.load(control, ${WAITING});
  if (waiting === 0) {
    if (Atomics.load(control, ${STOPPING}) === 1) break;
    Atomics.wait(control, ${WAITING}, 0);
    continue;
  }
  const length = Math.min(waiting, bytes.length - tail, ${WRITE_PIECE_BYTES});
  let written;
  try {
    written = fs.writeSync(1, bytes, tail, length);
  } catch (error) {
    Atomics.store(control, ${FAILED}, errnos[error.code] ?? unknown);
    Atomics.store(control, ${WAITING}, 0);
    Atomics.notify(control, ${WAITING});
    break;
  }
  tail = (tail + written) % bytes.length;
  Atomics.sub(control, ${WAITING}, written);
  Atomics.notify(control, ${WAITING});
}
`;

// The errors of a write, as WASI numbers them.
const WRITE_ERRNO = { ...ERRNO, EBADF, EDQUOT: 19, ENOSPC: 51, EPIPE };

// Whether standard output is a pipe, which a thread's writes could keep
// flowing.
function outputIsPipe() {
  try {
    return process.platform !== 'win32' && fs.fstatSync(1).isFIFO();
  } catch {
    // The module's own write reports what is wrong with standard output.
    return false;
  }
}

// The size of the input, `file` (a name, as bytes or as Node.js decoded
// it) or standard input when there is none, where it is a regular file;
// undefined where it is not known.
function inputBytes(file) {
  try {
    const stat = file === undefined ? fs.fstatSync(0) : fs.statSync(file);
    return stat.isFile() ? stat.size : undefined;
  } catch {
    return undefined;
  }
}

// The thread that writes the ring to standard output, once start() has
// made it and it has run its first line (running()).
function ringWriter() {
  let ring;
  let control;
  let writer;
  let head = 0;
  const running = () => writer !== undefined && Atomics.load(control, RUNNING) === 1;
  const failed = () => (writer === undefined ? 0 : Atomics.load(control, FAILED));
  // Returns once the writer has written all that waits, or failed.
  const drain = () => {
    if (writer === undefined) return;
    for (let waiting; (waiting = Atomics.load(control, WAITING)) !== 0; )
      Atomics.wait(control, WAITING, waiting);
  };
  // The writer takes its output as its own (stdout: true): piped into the
  // launcher's, it would make the launcher's standard output non-blocking.
  const start = () => {
    if (writer !== undefined) return;
    const { Worker } = require('node:worker_threads');
    ring = new Uint8Array(new SharedArrayBuffer(RING_BYTES));
    control = new Int32Array(new SharedArrayBuffer(4 * Int32Array.BYTES_PER_ELEMENT));
    writer = new Worker(RING_WRITER, {
      eval: true,
      stdout: true,
      stderr: true,
      workerData: { ring: ring.buffer, state: control.buffer, errnos: WRITE_ERRNO, unknown: ERRNO.EIO },
    });
    writer.unref();
    // A thread that never ran leaves the launcher writing itself; its error,
    // reported once the module has ended, is no error of the run's.
    writer.on('error', () => {});
  };
  // Puts `bytes` into the ring, waiting while it is full.
  const put = (bytes) => {
    for (let from = 0; from < bytes.length; ) {
      let waiting = Atomics.load(control, WAITING);
      for (; waiting === RING_BYTES && !failed(); waiting = Atomics.load(control, WAITING))
        Atomics.wait(control, WAITING, waiting);
      if (failed()) return;
      const size = Math.min(bytes.length - from, RING_BYTES - waiting, RING_BYTES - head);
      ring.set(bytes.subarray(from, from + size), head);
      head = (head + size) % RING_BYTES;
      from += size;
      Atomics.add(control, WAITING, size);
      Atomics.notify(control, WAITING);
    }
  };
  // Lets the thread end once the ring is empty.
  const stop = () => {
    if (writer === undefined) return;
    Atomics.store(control, STOPPING, 1);
    Atomics.notify(control, WAITING);
  };
  return { start, running, failed, drain, put, stop };
}

// The bytes of the module's write of `count` pieces described at `iovs`.
function pieces(memory, iovs, count) {
  const view = new DataView(memory.buffer);
  const all = [];
  for (let i = 0; i < count; ++i) {
    const length = view.getUint32(iovs + 8 * i + 4, true);
    all.push(new Uint8Array(memory.buffer, view.getUint32(iovs + 8 * i, true), length));
  }
  return all;
}

// The module's writes to standard output, through the ring once its thread
// runs, when it is a pipe; `file` the name of its input, undefined for
// standard input.
function writingAhead(fdWrite, fdClose, memory, file) {
  if (!outputIsPipe()) return { write: fdWrite, close: fdClose, finish() {} };
  const writer = ringWriter();
  const input = inputBytes(file);
  if (input >= WRITER_FROM) writer.start();
  const writerFrom = input === undefined ? PIPE_BYTES : WRITER_FROM;
  let output = 0;
  let closed = false;
  const write = (fd, iovs, count, written) => {
    if (fd !== 1 || closed) {
      writer.drain();
      return fdWrite(fd, iovs, count, written);
    }
    if (writer.failed()) return writer.failed();
    const bytes = pieces(memory(), iovs, count);
    const total = bytes.reduce((sum, piece) => sum + piece.length, 0);
    output += total;
    if (output >= writerFrom) writer.start();
    if (!writer.running()) return fdWrite(fd, iovs, count, written);
    for (const piece of bytes) writer.put(piece);
    if (writer.failed()) return writer.failed();
    new DataView(memory().buffer).setUint32(written, total, true);
    return 0;
  };
  const close = (fd) => {
    if (fd !== 1 || closed) return fdClose(fd);
    writer.drain();
    closed = true;
    return writer.failed() || fdClose(fd);
  };
  // Whatever the module wrote goes out before the launcher ends.
  const finish = () => {
    writer.drain();
    writer.stop();
  };
  return { write, close, finish };
}

const caller = callerState();
signalsAsCalled(caller.ignored);
const closed = caller.open === undefined ? [] : [0, 1, 2].filter((fd) => !caller.open.has(fd));
const args = process.argv.slice(2);
const bytes = argumentBytes(args);
const input = inputIndex(args);
const wasi = wasiFor(['dusk', ...args]);

let memory;
const imports = { ...wasi.wasiImport };
if (bytes !== null) Object.assign(imports, argumentCalls(bytes, () => memory));
const file = input < 0 ? undefined : bytes === null ? args[input] : bytes[input];
if (file !== undefined)
  Object.assign(imports, folderOfOneFile(wasi.wasiImport, () => memory, file, caller.open));
imports.fd_read = readingFolders(imports.fd_read);
const output = writingAhead(imports.fd_write, imports.fd_close, () => memory, file);
imports.fd_write = output.write;
imports.fd_close = output.close;
if (closed.length > 0) Object.assign(imports, closingDescriptors(imports, closed));

const compiled = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, '..', 'dusk.wasm')));
const instance = new WebAssembly.Instance(compiled, { wasi_snapshot_preview1: imports });
memory = instance.exports.memory;
try {
  process.exitCode = wasi.start(instance);
  output.finish();
} catch (error) {
  output.finish();
  if (!(error instanceof WebAssembly.RuntimeError)) throw error;
  // A trap, where a native dusk would have aborted.
  process.stderr.write(`dusk: ${error.message}\n`);
  process.abort();
}
