// The characters of PNM text, as the header and the plain rows read them.

#ifndef LUMREX_FORMS_TEXT_H_
#define LUMREX_FORMS_TEXT_H_

#include <cstdio>

#include "platform/stdio_access.h"
#include "report/failures.h"

namespace lumrex {

// Internal to each file that includes them, as they would be written there,
// so that the compiler weighs them against that file's callers alone: the
// plain PBM reader takes every pixel through them.
namespace {

// The six characters that separate fields.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A character; a read error ends the run.
int next_char(std::FILE* stream) {
  const int c = read_char(stream);
  if (c == EOF && std::ferror(stream)) fail_reading(stream);
  return c;
}

// Skips white space and comments; returns the first other character.
int skip_separators(std::FILE* stream) {
  for (;;) {
    int c = next_char(stream);
    if (c == '#') {
      do c = next_char(stream);
      while (c != '\n' && c != '\r' && c != EOF);
    }
    if (!is_space(c)) return c;
  }
}

}  // namespace

}  // namespace lumrex

#endif  // LUMREX_FORMS_TEXT_H_
