// The streams that pm_openr opens and pm_close closes, each with a buffer
// of its own.

#include "streams/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "lumrex/lumrex.h"
#include "streams/buffers.h"

using namespace lumrex;

namespace {

// What the library keeps of a stream until pm_close closes it: the buffer
// that pm_openr gave it, and whether pm_openr or record_input found it over a
// file on disk. A stream closed by fclose instead leaves its entry here until
// another stream takes the same address.
struct StreamRecord {
  std::FILE* stream;
  std::unique_ptr<char[]> buffer;
  std::optional<bool> on_disk;
};

// Never destroyed: a stream still open at exit keeps its buffer until stdio
// has finished with it.
std::vector<StreamRecord>& stream_records() {
  static auto* records = new std::vector<StreamRecord>;
  return *records;
}

// Takes stream's entry out of the registry; an empty one where it has none.
StreamRecord take_record(std::FILE* stream) {
  std::vector<StreamRecord>& records = stream_records();
  const auto entry =
      std::find_if(records.begin(), records.end(),
                   [stream](const StreamRecord& record) { return record.stream == stream; });
  if (entry == records.end()) return {stream, nullptr, std::nullopt};
  StreamRecord record = std::move(*entry);
  records.erase(entry);
  return record;
}

// With stdio's default buffer of one page, a request for a row or piece is
// read straight into the caller's memory, but only in whole pages: the rest
// goes through the buffer, so every request costs two or more reads. With
// this buffer one read serves several rows of a wide image (see
// docs/performance.md).
void enlarge_buffer(std::FILE* stream, std::size_t size, std::optional<bool> on_disk) {
  take_record(stream);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
  if (bytes == nullptr) return;
  std::vector<StreamRecord>& records = stream_records();
  records.push_back({stream, std::move(bytes), on_disk});
  if (std::setvbuf(stream, records.back().buffer.get(), _IOFBF, size) != 0) records.pop_back();
}

// A file smaller than the buffer needs one only as large as itself (and a
// byte, so that an empty file has one too), which the heap has at hand; a
// full one would be mapped and unmapped again on every run over a small
// image.
std::size_t buffer_bytes(bool known, const struct stat& status) {
  if (known && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<std::uintmax_t>(status.st_size) < kStreamBufferBytes)
    return static_cast<std::size_t>(status.st_size) + 1;
  return kStreamBufferBytes;
}

// Reports a file that cannot be opened. A directory is named as such:
// Windows refuses to open one at all and says only "Permission denied".
[[noreturn]] void fail_opening(const char* name, int cause) {
  struct stat status;
  if (stat(name, &status) == 0 && S_ISDIR(status.st_mode)) cause = EISDIR;
  pm_error("cannot open %s: %s", name, std::strerror(cause));
}

bool descriptor_on_disk(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Sets the offset of the descriptor under stream to the stream's own
// position, the byte after the last one handed out, so that whoever reads
// the descriptor next (the next command of a shell list reading the same
// file) starts right after the image. One sequence serves every C library:
// the position is taken, the stream flushed, and the offset set. A flush
// gives the bytes read ahead back to the file on glibc and musl, as POSIX
// asks, and drops them on Windows; either way fclose finds no bytes left
// to give back a second time, and the offset ends at the position. Only a
// file on disk has a position: a pipe's or a terminal's bytes past the
// image are gone, as with any reader of them (Windows calls seeking them an
// invalid argument). Whether it is on disk is as record_input found, or else
// as fstat says now. False, with errno set, when the flush or the seek
// fails.
bool return_unread_input(std::FILE* stream, std::optional<bool> recorded_on_disk) {
  const int descriptor = fileno(stream);
  // A stream over memory has no descriptor to share.
  if (descriptor < 0) return true;
  if (!(recorded_on_disk.has_value() ? *recorded_on_disk : descriptor_on_disk(descriptor)))
    return true;
  const off_t position = ftello(stream);
  if (position < 0 || std::fflush(stream) != 0) return false;
  return lseek(descriptor, position, SEEK_SET) >= 0;
}

}  // namespace

void lumrex::record_input(std::FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return;
  StreamRecord record = take_record(stream);
  // pm_openr records what its own fstat found.
  if (!record.on_disk.has_value()) record.on_disk = descriptor_on_disk(descriptor);
  stream_records().push_back(std::move(record));
}

std::FILE* pm_openr(const char* name) {
  if (std::string_view(name) == "-") return stdin;
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) fail_opening(name, errno);
  // fopen accepts a directory; the first read would fail with a vaguer message.
  struct stat status;
  const bool known = fstat(fileno(stream), &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    std::fclose(stream);
    fail_opening(name, EISDIR);
  }
  enlarge_buffer(stream, buffer_bytes(known, status),
                 known ? std::optional<bool>(S_ISREG(status.st_mode)) : std::nullopt);
  return stream;
}

void pm_close(std::FILE* stream) {
  const char* const name = stream == stdin ? "standard input" : "input";
  // Its buffer is released after fclose, which may still use it.
  const StreamRecord record = take_record(stream);
  if (!return_unread_input(stream, record.on_disk))
    pm_error("error closing %s: %s", name, std::strerror(errno));
  if (std::fclose(stream) != 0) pm_error("error closing %s: %s", name, std::strerror(errno));
}
