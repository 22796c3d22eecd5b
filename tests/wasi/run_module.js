// Runs a WebAssembly module with WASI under Node.js, with no folder of the
// host's to see, and exits with its status.
'use strict';

const fs = require('node:fs');

process.removeAllListeners('warning');
const { WASI } = require('node:wasi');

const [file, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [file, ...args], returnOnExit: true });
const compiled = new WebAssembly.Module(fs.readFileSync(file));
process.exitCode = wasi.start(new WebAssembly.Instance(compiled, wasi.getImportObject()));
