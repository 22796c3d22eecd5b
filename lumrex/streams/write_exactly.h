// A write that ends the run where it fails, as the writers of both forms
// make it.

#ifndef LUMREX_STREAMS_WRITE_EXACTLY_H_
#define LUMREX_STREAMS_WRITE_EXACTLY_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/stdio_access.h"
#include "report/failures.h"

namespace lumrex {

// Writes count bytes; a failed write ends the run.
inline void write_exactly(std::FILE* stream, const std::uint8_t* bytes, std::size_t count) {
  if (write_bytes(bytes, count, stream) != count) fail_writing(stream);
}

}  // namespace lumrex

#endif  // LUMREX_STREAMS_WRITE_EXACTLY_H_
