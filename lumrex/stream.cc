// Streams and rows.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "buffers.h"
#include "confine.h"
#include "lumrex/lumrex.h"

using namespace lumrex;

namespace {

// A cache line on the processors the row loops are built for.
constexpr std::align_val_t kRowAlignment{64};

// The buffers that pm_openr gives its streams, freed once pm_close has
// closed them. A stream closed by fclose instead leaves its buffer here
// until another stream takes the same address.
struct StreamBuffer {
  std::FILE* stream;
  std::unique_ptr<char[]> bytes;
};

// Never destroyed: a stream still open at exit keeps its buffer until stdio
// has finished with it.
std::vector<StreamBuffer>& stream_buffers() {
  static auto* buffers = new std::vector<StreamBuffer>;
  return *buffers;
}

// Takes the buffer given to stream out of the registry, if there is one.
std::unique_ptr<char[]> take_buffer(std::FILE* stream) {
  std::vector<StreamBuffer>& buffers = stream_buffers();
  const auto entry =
      std::find_if(buffers.begin(), buffers.end(),
                   [stream](const StreamBuffer& buffer) { return buffer.stream == stream; });
  if (entry == buffers.end()) return nullptr;
  std::unique_ptr<char[]> bytes = std::move(entry->bytes);
  buffers.erase(entry);
  return bytes;
}

// With stdio's default buffer of one block (4 KiB), a request for a row or
// piece is read straight into the caller's memory, but only in whole blocks:
// the rest goes through the buffer, so every request costs two or more
// reads. With this buffer one read serves several rows of a 6000-pixel
// image, which measured 1.2 times faster on a large raw image from a file.
void enlarge_buffer(std::FILE* stream, std::size_t size) {
  take_buffer(stream);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
  if (bytes == nullptr) return;
  std::vector<StreamBuffer>& buffers = stream_buffers();
  buffers.push_back({stream, std::move(bytes)});
  if (std::setvbuf(stream, buffers.back().bytes.get(), _IOFBF, size) != 0) buffers.pop_back();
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

// Whether each stream that ppm_readppminit was given is over a file on disk,
// as note_input found.
struct InputKind {
  std::FILE* stream;
  bool on_disk;
};

std::vector<InputKind>& input_kinds() {
  static std::vector<InputKind> kinds;
  return kinds;
}

bool descriptor_on_disk(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Whether stream is over a file on disk, as noted, or else as the kernel
// says now; the note is dropped, as the stream is being closed.
bool on_disk(std::FILE* stream) {
  std::vector<InputKind>& kinds = input_kinds();
  const auto noted = std::find_if(kinds.begin(), kinds.end(), [stream](const InputKind& kind) {
    return kind.stream == stream;
  });
  if (noted == kinds.end()) return descriptor_on_disk(fileno(stream));
  const bool found = noted->on_disk;
  kinds.erase(noted);
  return found;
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
// invalid argument). False, with errno set, when the flush or the seek
// fails.
bool return_unread_input(std::FILE* stream) {
  const int descriptor = fileno(stream);
  // A stream over memory has no descriptor to share.
  if (descriptor < 0 || !on_disk(stream)) return true;
  const off_t position = ftello(stream);
  if (position < 0 || std::fflush(stream) != 0) return false;
  return lseek(descriptor, position, SEEK_SET) >= 0;
}

}  // namespace

void lumrex::note_input(std::FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return;
  std::vector<InputKind>& kinds = input_kinds();
  std::erase_if(kinds, [stream](const InputKind& kind) { return kind.stream == stream; });
  kinds.push_back({stream, descriptor_on_disk(descriptor)});
}

std::span<std::uint8_t, kPieceBytes> lumrex::piece_buffer() {
  alignas(64) static std::uint8_t piece[kPieceBytes];
  return std::span(piece);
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
  enlarge_buffer(stream, buffer_bytes(known, status));
  return stream;
}

void pm_close(std::FILE* stream) {
  const char* const name = stream == stdin ? "standard input" : "input";
  if (!return_unread_input(stream)) pm_error("error closing %s: %s", name, std::strerror(errno));
  // Released after fclose, which may still use it.
  const std::unique_ptr<char[]> buffer = take_buffer(stream);
  if (std::fclose(stream) != 0) pm_error("error closing %s: %s", name, std::strerror(errno));
}

void* pm_allocrow(int cols, int size) {
  if (cols < 0 || size <= 0)
    pm_error("cannot allocate a row of %d elements of %d bytes", cols, size);
  const auto count = static_cast<std::size_t>(cols);
  const auto element = static_cast<std::size_t>(size);
  if (count > SIZE_MAX / element)
    pm_error("cannot allocate a row of %d elements of %d bytes: too large", cols, size);
  // A row starts on a cache line, so that where the heap happens to put it
  // does not split the row loops' vector loads across two lines. An empty
  // row still gets room, since no room would read as a failure.
  void* row = ::operator new(count == 0 ? 1 : count * element, kRowAlignment, std::nothrow);
  if (row == nullptr)
    pm_error("out of memory allocating a row of %d elements of %d bytes", cols, size);
  return row;
}

void pm_freerow(void* row) { ::operator delete(row, kRowAlignment); }
