#!/usr/bin/env node
// Runs dusk.wasm, dusk built for WebAssembly with WASI, as the command dusk:
// the same arguments, standard input, output and error as they are, and
// dusk's exit status. The module sees nothing of the file system but the
// folder of the file it is asked to read, by the path the user gave.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// Node.js warns on standard error that WASI is experimental; nothing but
// dusk's own messages may appear there.
process.removeAllListeners('warning');
const { WASI } = require('node:wasi');

// The errors of WASI's interface (wasi_snapshot_preview1) that the launcher
// gives or looks for, by the names of the host's errors.
const ERRNO = { EACCES: 2, EISDIR: 31, ELOOP: 32, ENAMETOOLONG: 37, ENOENT: 44, ENOTDIR: 54 };
const EPIPE = 64;
const ENOTCAPABLE = 76;
// WASI numbers the folders given to a module from 3.
const FIRST_FOLDER = 3;

// The options that dusk's library takes out of the arguments wherever they
// stand before "--", each also spelt with two dashes; -version and -help
// end the run before any file is opened.
const ENDS_RUN = new Map([
  ['plain', false],
  ['version', true],
  ['help', true],
  ['h', true],
]);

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

// The folder a path lies in, spelt as in the path, which is how the module
// will look it up: "photos" for photos/in.ppm, "." for in.ppm.
function folderOf(file) {
  const slash = file.lastIndexOf('/');
  if (slash < 0) return '.';
  return slash === 0 ? '/' : file.slice(0, slash);
}

function lookUp(name) {
  try {
    return { stat: fs.statSync(name) };
  } catch (error) {
    return { error };
  }
}

function wasiFor(args, preopens) {
  return new WASI({
    version: 'preview1',
    args: ['dusk', ...args],
    env: {},
    preopens,
    returnOnExit: true,
  });
}

// The WASI instance for a run that reads `file`, given the real folder the
// file lies in. Where that is not needed (the file cannot be looked up, so
// dusk cannot open it, or it is itself a folder, which dusk refuses) or
// cannot be given (Node.js may not read the folder), `refused` names a
// folder that exists only for the module: every look-up in it fails with
// `errno`, the host's own error.
function sightOf(args, file) {
  const refusal = (refused, errno) => ({ wasi: wasiFor(args, {}), refused, errno });
  const input = lookUp(file);
  if (input.error) return refusal(folderOf(file), ERRNO[input.error.code] ?? ERRNO.EACCES);
  if (input.stat.isDirectory()) return refusal(file, ERRNO.EISDIR);
  const folder = folderOf(file);
  try {
    return { wasi: wasiFor(args, { [folder]: folder }) };
  } catch {
    // Node.js opens each folder it gives, which needs leave to read it.
    return refusal(folder, ERRNO.EACCES);
  }
}

// The calls of a folder that the module's C library finds at the number of
// the first folder given, under `name`, and in which every other call fails
// with `errno`.
function refusingFolder(wasiImport, memory, name, errno) {
  const bytes = Buffer.from(name);
  const calls = {};
  for (const [call, original] of Object.entries(wasiImport)) {
    if (call.startsWith('fd_') || call.startsWith('path_'))
      calls[call] = (fd, ...rest) => (fd === FIRST_FOLDER ? errno : original(fd, ...rest));
  }
  calls.fd_prestat_get = (fd, prestat) => {
    if (fd !== FIRST_FOLDER) return wasiImport.fd_prestat_get(fd, prestat);
    const view = new DataView(memory().buffer);
    view.setUint8(prestat, 0); // a folder
    view.setUint32(prestat + 4, bytes.length, true);
    return 0;
  };
  calls.fd_prestat_dir_name = (fd, text, length) => {
    if (fd !== FIRST_FOLDER) return wasiImport.fd_prestat_dir_name(fd, text, length);
    bytes.copy(new Uint8Array(memory().buffer, text, length));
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

const args = process.argv.slice(2);
const input = inputIndex(args);
// The module's C library parts paths at forward slashes alone.
if (input >= 0 && process.platform === 'win32') args[input] = args[input].replaceAll('\\', '/');
const sight = input >= 0 ? sightOf(args, args[input]) : { wasi: wasiFor(args, {}) };

let memory;
const imports = { ...sight.wasi.wasiImport };
if (sight.refused !== undefined) {
  const refusing = refusingFolder(sight.wasi.wasiImport, () => memory, sight.refused, sight.errno);
  Object.assign(imports, refusing);
}
imports.fd_read = readingFolders(imports.fd_read);
if (process.platform !== 'win32') imports.fd_write = endingBySigpipe(imports.fd_write);

const compiled = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, '..', 'dusk.wasm')));
const instance = new WebAssembly.Instance(compiled, { wasi_snapshot_preview1: imports });
memory = instance.exports.memory;
try {
  process.exitCode = sight.wasi.start(instance);
} catch (error) {
  if (!(error instanceof WebAssembly.RuntimeError)) throw error;
  // A trap, where a native dusk would have aborted.
  process.stderr.write(`dusk: ${error.message}\n`);
  process.abort();
}
