#include "maps/runbits.h"

#include <algorithm>

namespace {

// Reads an unsigned decimal number no greater than limit, with an optional "+" as a stream's
// formatted input takes it; false at the end of the stream, on a non-number, a minus sign or a
// value above the limit.
bool read_unsigned(std::istream& in, std::uint64_t limit, std::uint64_t& value) {
  in >> std::ws;
  const int c = in.peek();
  if (c == std::char_traits<char>::eof() || ((c < '0' || c > '9') && c != '+')) return false;
  unsigned long long v = 0;
  if (!(in >> v) || v > limit) return false;
  value = v;
  return true;
}

}  // namespace

Rfn_Runbitrow::~Rfn_Runbitrow() { release(); }

void Rfn_Runbitrow::release() {
  if (owns) delete[] ends;
  ends = nullptr;
  capacity = 0;
  owns = true;
}

Rfn_Runbitrow::read_result Rfn_Runbitrow::read(std::istream& in, std::uint16_t ncols) {
  last = 0;
  if (ncols == 0) return read_result::failed;  // a row must cover at least one column
  std::uint64_t code = 0;
  if (!read_unsigned(in, 0xffffffffull, code)) return read_result::failed;
  if (code == 2) {
    release();
    return read_result::repeat;
  }
  if (ends == nullptr || !owns) {
    release();
    ends = new std::uint16_t[4];
    capacity = 4;
    owns = true;
  }
  first = code != 0;
  std::uint32_t sum = 0;  // running sum of run lengths [columns]
  std::uint32_t n = 0;    // entries read
  while (sum < ncols) {
    if (n == runbit_max_runs) return read_result::failed;
    if (n == capacity) {
      const std::uint32_t grown = std::min<std::uint32_t>(capacity * 2, runbit_max_runs);
      auto* bigger = new std::uint16_t[grown];
      std::copy(ends, ends + n, bigger);
      delete[] ends;
      ends = bigger;
      capacity = grown;
    }
    std::uint64_t length = 0;
    if (!read_unsigned(in, 0xffff, length)) return read_result::failed;
    sum += static_cast<std::uint32_t>(length);
    ends[n] = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, ncols));
    ++n;
  }
  last = n - 1;
  return read_result::ok;
}

std::uint32_t Rfn_Runbitrow::find_run(std::uint32_t col) const {
  return static_cast<std::uint32_t>(std::upper_bound(ends, ends + last + 1, col) - ends);
}

bool Rfn_Runbitrow::operator==(const Rfn_Runbitrow& other) const {
  if (ends == nullptr || other.ends == nullptr) return ends == nullptr && other.ends == nullptr;
  return last == other.last && first == other.first && std::equal(ends, ends + last + 1, other.ends);
}

void Rfn_Runbitrow::share(const Rfn_Runbitrow& other) {
  release();
  ends = other.ends;
  capacity = other.capacity;
  last = other.last;
  first = other.first;
  owns = false;
}

void Rfn_Runbitrow::make_open(std::uint16_t ncols) {
  release();
  ends = new std::uint16_t[1];
  ends[0] = ncols;
  capacity = 1;
  last = 0;
  first = false;
  owns = true;
}

bool Rfn_Runbitmatrix::read(std::istream& in) {
  row_runs.reset();
  nrows = ncols = 0;
  std::uint64_t r = 0, c = 0;
  if (!read_unsigned(in, runbit_max_rows, r) || !read_unsigned(in, runbit_max_cols, c) || r == 0 || c == 0)
    return false;
  auto rows = std::make_unique<Rfn_Runbitrow[]>(r);
  const auto cols = static_cast<std::uint16_t>(c);
  for (std::uint64_t k = 0; k < r; ++k) {
    Rfn_Runbitrow& row = rows[k];
    const auto got = row.read(in, cols);
    if (got == Rfn_Runbitrow::read_result::failed) return false;
    if (k == 0) {
      if (!row.has_ends()) row.make_open(cols);  // no row above to repeat: open ground
      continue;
    }
    // A repeated row, or one identical to the row above, shares the array of the row above.
    // (Ends are clamped to ncols >= 1, so a row that was read never ends at column 0.)
    if (!row.has_ends() || row == rows[k - 1]) row.share(rows[k - 1]);
  }
  row_runs = std::move(rows);
  nrows = static_cast<std::uint32_t>(r);
  ncols = static_cast<std::uint32_t>(c);
  return true;
}

std::istream& operator>>(std::istream& in, Rfn_Runbitmatrix& m) {
  if (!m.read(in)) in.setstate(std::ios::failbit);
  return in;
}
