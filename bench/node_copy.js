// Moves the bytes that dusk.wasm moves, as its launcher moves them, and
// nothing more: reads the input (the file INPUT, or standard input) to its
// end 128 KiB at a time, as the module asks for it, and writes as many bytes
// as the file OUTPUT holds to standard output, each piece as it is read and
// the rest after, 128 KiB a write.
//
//   node bench/node_copy.js OUTPUT [INPUT]
'use strict';

const fs = require('node:fs');

const PIECE_BYTES = 128 * 1024;
const [output, input] = process.argv.slice(2);
let left = fs.statSync(output).size;
const buffer = Buffer.alloc(PIECE_BYTES);
const write = (length) => {
  for (let at = 0; at < length; ) at += fs.writeSync(1, buffer, at, length - at);
  left -= length;
};
const from = input === undefined ? 0 : fs.openSync(input, 'r');
for (let got; (got = fs.readSync(from, buffer, 0, PIECE_BYTES, null)) > 0; )
  write(Math.min(got, left));
while (left > 0) write(Math.min(PIECE_BYTES, left));
