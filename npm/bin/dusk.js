#!/usr/bin/env node
// Runs dusk.wasm, dusk built for WebAssembly with WASI, as the command dusk:
// the same arguments, byte for byte, standard input, output and error as
// they are, closed ones included, and dusk's exit status. The module sees nothing of the file system: when it
// opens the file it is asked to read, the launcher opens that file here, as
// a native dusk would, and hands the module the one open file.
'use strict';

const fs = require('node:fs');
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

// The standard descriptors that were closed when Node.js started: it opens
// /dev/null, read-write, on each, before any of the launcher runs, where a
// shell's `< /dev/null` opens it for reading alone and `> /dev/null` for
// writing alone. Linux's /proc/self/fdinfo tells how each was opened; a
// shell's `<> /dev/null` opens it read-write too, and is taken for closed,
// so that a lost image is never a success. Elsewhere there is no telling,
// and none was closed. A descriptor's own status comes first, so that the
// usual pipes and files cost one call each.
function closedStandardDescriptors() {
  const accessModes = fs.constants.O_WRONLY | fs.constants.O_RDWR;
  let nullDevice;
  return [0, 1, 2].filter((fd) => {
    try {
      const stat = fs.fstatSync(fd);
      if (!stat.isCharacterDevice()) return false;
      nullDevice ??= fs.statSync('/dev/null');
      if (stat.rdev !== nullDevice.rdev) return false;
      const info = fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1');
      const flags = parseInt(/^flags:\s*([0-7]+)$/m.exec(info)?.[1], 8);
      return (flags & accessModes) === fs.constants.O_RDWR;
    } catch {
      return false;
    }
  });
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
function openForModule(file, memory) {
  // A name that did not decode, whose bytes are not to be had: U+FFFD
  // stands for a byte that Node.js could not read, and would open the file
  // whose name is that character.
  if (typeof file === 'string' && file.includes('\uFFFD')) return { errno: EILSEQ };
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch (error) {
    return { errno: ERRNO[error.code] ?? ERRNO.EIO };
  }
  // A folder opens on some systems and not on others; dusk refuses it.
  if (fs.fstatSync(fd).isDirectory()) {
    fs.closeSync(fd);
    return { errno: ERRNO.EISDIR };
  }
  const wasi = wasiFor([], { stdin: fd });
  wasi.initialize({ exports: { memory } });
  return { calls: wasi.wasiImport };
}

// The calls of the one folder the module is given, "/", under which its C
// library finds every path, absolute or relative. The module opens one file
// in it, its input, which the launcher opens for it (openForModule); that
// file's calls go to the standard input of the instance that holds it.
function folderOfOneFile(wasiImport, memory, file) {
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
    const { errno, calls: fileCalls } = openForModule(file, memory());
    if (errno !== undefined) return errno;
    opened = fileCalls;
    new DataView(memory().buffer).setUint32(result, OPENED_FILE, true);
    return 0;
  };
  return calls;
}

// Node.js ignores SIGPIPE, so a write to a reader that has gone would fail
// with an error instead of ending the run. A Unix filter ends by the signal
// there, without a word, as `dusk 0.5 big.ppm | head -c 10` expects.
function endingBySigpipe(fdWrite) {
  return (...call) => {
    const errno = fdWrite(...call);
    if (errno === EPIPE) {
      // The last listener gone, the signal has its default action again.
      process.on('SIGPIPE', () => {});
      process.removeAllListeners('SIGPIPE');
      process.kill(process.pid, 'SIGPIPE');
    }
    return errno;
  };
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
// making the next rows. So when standard output is a pipe, the launcher
// writes there itself, in two ways.
//
// From the start, through a second description of the pipe, opened without
// blocking (on Linux, by /proc/self/fd/1, which leaves the one it shares
// with others as it was): each of the module's writes puts in what the pipe
// has room for, and the rest waits in a queue of the launcher's, written
// first at the next write. Only a full queue waits, by a write of its oldest
// bytes on standard output itself, which blocks.
//
// And, for a long run, by a thread of the launcher's (a Node.js worker),
// which takes as long to start as a short run lasts, and runs beside the
// module once it has: the queue, and whatever the module writes after it,
// go into a ring, which the thread writes to the pipe as the reader takes
// it, and the module waits only when the ring is full. The thread starts
// with the launcher when the input is a file of WRITER_FROM bytes or more;
// after that many bytes of output when the input is a smaller file (plain
// output is larger than its input); and at the first write of a pipe's worth
// when the input's size is unknown. The thread writes half a pipe at a time:
// such a write finds room while the reader takes the other half, so that
// the two go side by side, where a larger one fills the pipe and waits for
// the reader to empty it.
//
// A write that fails in the queue or the ring fails the module's next write,
// or its closing of standard output (how it learns of its last write); a
// write elsewhere first empties both, so that what goes to one place keeps
// its order.
const QUEUE_BYTES = 1 << 20;
const QUEUE_WAIT_BYTES = 1 << 16;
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

// A second description of standard output, a pipe, whose writes never
// wait; undefined where there is none to be had.
function nonBlockingPipe() {
  if (process.platform !== 'linux') return undefined;
  try {
    // A pipe's end that is open for reading alone opens for writing by its
    // name as well: standard output must be writable as it is.
    const info = fs.readFileSync('/proc/self/fdinfo/1', 'latin1');
    const flags = parseInt(/^flags:\s*([0-7]+)$/m.exec(info)?.[1], 8);
    const accessModes = fs.constants.O_WRONLY | fs.constants.O_RDWR;
    if ((flags & accessModes) === 0) return undefined;
    return fs.openSync('/proc/self/fd/1', fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
  } catch {
    return undefined;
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

// The module's writes to standard output, through the queue and the ring
// when it is a pipe; `file` the name of its input, undefined for standard
// input.
function writingAhead(fdWrite, fdClose, memory, file) {
  if (!outputIsPipe()) return { write: fdWrite, close: fdClose, finish() {} };
  const pipe = nonBlockingPipe();
  const writer = ringWriter();
  const input = inputBytes(file);
  if (input >= WRITER_FROM) writer.start();
  const writerFrom = input === undefined ? PIPE_BYTES : WRITER_FROM;
  const queue = [];
  let queued = 0;
  let output = 0;
  let failure = 0;
  let closed = false;
  const failed = () => failure || writer.failed();
  // Writes what `fd` takes of `pieces`, and returns how much that was; the
  // pipe's description that never waits takes nothing when it is full.
  const send = (fd, pieces) => {
    try {
      return fs.writevSync(fd, pieces);
    } catch (error) {
      if (error.code !== 'EAGAIN' || fd !== pipe) failure = WRITE_ERRNO[error.code] ?? ERRNO.EIO;
      return 0;
    }
  };
  // Takes `count` bytes off the front of the queue.
  const dropQueued = (count) => {
    queued -= count;
    while (count > 0) {
      if (count < queue[0].length) {
        queue[0] = queue[0].subarray(count);
        return;
      }
      count -= queue.shift().length;
    }
  };
  // Writes what the pipe has room for now, and with `least`, waits until
  // it has taken at least that much.
  const sendQueued = (least = 0) => {
    while (queued > 0 && failure === 0) {
      let sent = send(pipe, queue);
      if (sent === 0 && least > 0)
        sent = send(1, [queue[0].subarray(0, Math.min(least, queue[0].length))]);
      dropQueued(sent);
      least -= sent;
      if (least <= 0) return;
    }
  };
  // Hands the queue to the thread, which writes it before all that follows.
  const queueToRing = () => {
    for (const bytes of queue) writer.put(bytes);
    queue.length = 0;
    queued = 0;
  };
  // Puts `pieces` into the pipe, as far as it has room, and the rest into
  // the queue, which waits for the pipe only when full.
  const enqueue = (pieces) => {
    if (queued > 0) sendQueued();
    let sent = queued === 0 && failure === 0 ? send(pipe, pieces) : 0;
    for (const piece of pieces) {
      if (sent < piece.length) {
        queue.push(piece.slice(sent));
        queued += piece.length - sent;
      }
      sent = Math.max(0, sent - piece.length);
    }
    if (queued > QUEUE_BYTES) sendQueued(queued - QUEUE_BYTES + QUEUE_WAIT_BYTES);
  };
  const drain = () => {
    sendQueued(queued);
    writer.drain();
  };
  const write = (fd, iovs, count, written) => {
    if (fd !== 1 || closed) {
      drain();
      return fdWrite(fd, iovs, count, written);
    }
    if (failed()) return failed();
    const view = new DataView(memory().buffer);
    const pieces = [];
    let total = 0;
    for (let i = 0; i < count; ++i) {
      const length = view.getUint32(iovs + 8 * i + 4, true);
      pieces.push(new Uint8Array(memory().buffer, view.getUint32(iovs + 8 * i, true), length));
      total += length;
    }
    output += total;
    if (output >= writerFrom) writer.start();
    if (writer.running()) {
      queueToRing();
      for (const piece of pieces) writer.put(piece);
    } else if (pipe !== undefined) {
      enqueue(pieces);
    } else {
      return fdWrite(fd, iovs, count, written);
    }
    if (failed()) return failed();
    view.setUint32(written, total, true);
    return 0;
  };
  const close = (fd) => {
    if (fd !== 1 || closed) return fdClose(fd);
    drain();
    closed = true;
    if (pipe !== undefined) fs.closeSync(pipe);
    return failed() || fdClose(fd);
  };
  // Whatever the module wrote goes out before the launcher ends.
  const finish = () => {
    drain();
    writer.stop();
  };
  return { write, close, finish };
}

const closed = closedStandardDescriptors();
const args = process.argv.slice(2);
const bytes = argumentBytes(args);
const input = inputIndex(args);
const wasi = wasiFor(['dusk', ...args]);

let memory;
const imports = { ...wasi.wasiImport };
if (bytes !== null) Object.assign(imports, argumentCalls(bytes, () => memory));
const file = input < 0 ? undefined : bytes === null ? args[input] : bytes[input];
if (file !== undefined) Object.assign(imports, folderOfOneFile(wasi.wasiImport, () => memory, file));
imports.fd_read = readingFolders(imports.fd_read);
const output = writingAhead(imports.fd_write, imports.fd_close, () => memory, file);
imports.fd_write = output.write;
imports.fd_close = output.close;
if (process.platform !== 'win32') {
  imports.fd_write = endingBySigpipe(imports.fd_write);
  imports.fd_close = endingBySigpipe(imports.fd_close);
}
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
