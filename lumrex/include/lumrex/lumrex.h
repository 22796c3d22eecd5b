// lumrex: a small library for reading images in the PNM formats (PPM, PGM
// and PBM) and PAM, and writing them as PPM.
//
// Every operation either succeeds or ends the run itself: it prints
// "<program>: <what went wrong>" on standard error and exits with status 1.
// Callers therefore never test results. pm_message alone prints a line in
// the same form and returns.

#ifndef LUMREX_LUMREX_H_
#define LUMREX_LUMREX_H_

#include <cstdint>
#include <cstdio>

using pixval = std::uint32_t;

struct pixel {
  pixval r;
  pixval g;
  pixval b;
};
static_assert(sizeof(pixel) == 12, "a pixel is three 32-bit samples, no padding");

// Remembers the program name (the basename of argv[0]; on Windows in lower
// case and without ".exe") and takes the library's own options out of
// argv, in place, lowering *argc:
//   -plain     write images in the plain (text) form
//   -version   print "<program> <version>" on standard output and exit 0
//   -help, -h  make the next pm_usage print to standard output and exit 0
// Each may also be spelt with two dashes. "--" is removed and ends the
// options; every other argument stays, in order. Installs the check that
// turns a failed write or close of standard output into exit status 1. On
// Windows, puts standard input, output and error, and every file opened
// later, into binary mode. On Linux, a process started with the
// READ_IMPLIES_EXEC personality (setarch -X), under which all its memory
// could run as code, is first started again without it, with the same
// arguments; one that cannot be ends the run with a message.
void ppm_init(int* argc, char** argv);

// Prints "usage: <program> <synopsis>" on standard error and exits 1; after
// a help request, prints the same on standard output and exits 0.
[[noreturn]] void pm_usage(const char* synopsis);

// Prints "<program>: <message>" and a line feed on standard error, exits 1.
[[noreturn]] void pm_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "<program>: <message>" and a line feed on standard error, as
// pm_error does, and returns: for a note on a run that goes on. A failed
// write of the note is not an error of the run.
void pm_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a file for binary reading; "-" is standard input. A file that cannot
// be opened, or a directory, ends the run.
std::FILE* pm_openr(const char* name);

// Closes a stream, standard input included. A close error ends the run.
void pm_close(std::FILE* stream);

// Returns room for cols elements of size bytes each (cols may be 0),
// starting on a 64-byte boundary. A negative size, one that rounded up to
// 64 bytes passes PTRDIFF_MAX (possible with a 32-bit size_t), or no
// memory, ends the run.
void* pm_allocrow(int cols, int size);

// Releases a row from pm_allocrow.
void pm_freerow(void* row);

// Reads a PPM, PGM or PBM header, raw or plain, or a PAM header, and returns
// the geometry and an opaque format code for ppm_readppmrow. PGM and PBM rows
// are read as grey pixels; PBM images have maxval 1. PAM images of the tuple
// types RGB, GRAYSCALE and BLACKANDWHITE are read as P6, P5 and P5 of maxval
// 1 are; their _ALPHA forms are read without the alpha, which a note on
// standard error says. A PAM header without TUPLTYPE is read by its depth,
// 1 to 4, as GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA. A malformed
// header, or a PAM image of another tuple type, ends the run.
// On Linux it first gives up the process's other rights, since every file
// is open by then, on every thread of the process, those started before it
// included: from here on the process can read, seek and close stream's
// descriptor, write standard output and standard error, close standard
// output and change its pipe's size, ask those three descriptors' status
// (fstat by descriptor alone) and flags, take and free memory that cannot
// run as code, and end. Every other request fails with an error: any use
// of another descriptor (one that the parent left open included), mapping
// a file, opening or creating one, asking the status of any path, a
// socket, starting a program or a process. Where the Linux kernel refuses
// to confine it, nothing changes. A program that must keep its rights after
// reading links the objects of lumrex_unconfined
// (lumrex/confine/confine_none.cc), which come before the library's.
void ppm_readppminit(std::FILE* stream, int* cols, int* rows, pixval* maxval, int* format);

// Reads the next row of cols pixels. Every sample it returns is at most
// maxval; a short row, a sample above maxval or bad plain text ends the run.
void ppm_readppmrow(std::FILE* stream, pixel* row, int cols, pixval maxval, int format);

// Writes a PPM header: the raw form, or the plain form when forceplain is
// non-zero or -plain was given to ppm_init.
void ppm_writeppminit(std::FILE* stream, int cols, int rows, pixval maxval, int forceplain);

// Writes one row in the form chosen by the header. Samples are one byte when
// maxval is below 256 and two bytes, big-endian, otherwise. A sample above
// maxval or a failed write ends the run.
void ppm_writeppmrow(std::FILE* stream, const pixel* row, int cols, pixval maxval, int forceplain);

#endif  // LUMREX_LUMREX_H_
