/*
 * Opens a height file as a read-write shared memory mapping. The constructor reads the header page
 * through a stream and checks it, then map_file reopens the file, checks its length and maps it;
 * release removes the view and closes the descriptor, and the destructor calls it. Any failure
 * returns before mapped is set. Only the short, double instance is compiled here.
 */
#include "maps/mapped_matrix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "kit/directory.h"

template <class T, class S>
Rfn_MappedMatrixT<T, S>::Rfn_MappedMatrixT(const char* name) : file_name(name ? name : "") {
  // Only a regular file: opening a named pipe would wait for a writer.
  if (!kit::is_file(file_name)) return;
  std::ifstream stream(file_name, std::ios::binary);
  if (!stream) return;
  char page[height_file_page_size];
  stream.read(page, sizeof page);
  // A file shorter than one page is not mapped.
  if (stream.gcount() != static_cast<std::streamsize>(sizeof page)) return;
  stream.close();

  height_file_header h;
  const height_header_result r = parse_height_file_header(page, sizeof page, h);
  // On a size mismatch the line-end style is still printed before giving up.
  if (r != height_header_result::ok && r != height_header_result::size_mismatch) return;
  std::fputs(h.crlf ? "Windows format\n" : "Unix format\n", stdout);
  if (r != height_header_result::ok) return;

  header_length = h.header_length;
  tiles_across = h.tiles_across;
  tiles_down = h.tiles_down;
  file_size = h.file_size;
  if (!map_file()) return;
  rows = h.rows;
  cols = h.cols;
  // At most 32767 by 32767, which is 1073676289 cells.
  count = h.rows * h.cols;

  // The information text starts right after the header text, inside the first page.
  const auto* info = reinterpret_cast<const char*>(view) + header_length;
  const auto room = static_cast<std::size_t>(height_file_page_size - static_cast<std::uint32_t>(header_length));
  const void* nul = std::memchr(info, '\0', room);
  // It runs up to the first NUL or to the end of the page; a header length of 159 leaves room for
  // 3937 bytes.
  info_length = static_cast<std::int32_t>(nul ? static_cast<const char*>(nul) - info : room);
  mapped = true;
}

template <class T, class S>
bool Rfn_MappedMatrixT<T, S>::map_file() {
  // Opened read-write because the view is mapped writable.
  file_handle = ::open(file_name.c_str(), O_RDWR | O_CLOEXEC);
  if (file_handle < 0) {
    std::fputs("cannot reopen file ...\n", stdout);
    return false;
  }
  struct stat st{};
  // Only a regular file at least as long as the header says is mapped: mapping a shorter one
  // would either fault on the missing pages or require lengthening the user's file.
  if (::fstat(file_handle, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < file_size) {
    ::close(file_handle);
    file_handle = -1;
    return false;
  }
  void* v = map_file_view(file_handle, file_size, true);
  if (v == nullptr) {
    std::fputs("cannot map file ...\n", stdout);
    ::close(file_handle);
    file_handle = -1;
    return false;
  }
  view = static_cast<unsigned char*>(v);
  // The heights start after the header page.
  data = reinterpret_cast<T*>(view + height_file_page_size);
  return true;
}

template <class T, class S>
void Rfn_MappedMatrixT<T, S>::release() {
  if (view != nullptr) unmap_file_view(view, file_size);
  view = nullptr;
  data = nullptr;  // the base must not free the mapped storage
  if (file_handle >= 0) ::close(file_handle);
  file_handle = -1;
  mapped = false;
}

template <class T, class S>
Rfn_MappedMatrixT<T, S>::~Rfn_MappedMatrixT() {
  release();
}

template <class T, class S>
std::uint32_t Rfn_MappedMatrixT<T, S>::crc32() {
  // An unmapped matrix gives the checksum of zero bytes.
  crc = crc32_of_bytes(view, mapped ? static_cast<std::size_t>(file_size) : 0);
  return crc;
}

template class Rfn_MappedMatrixT<short, double>;
