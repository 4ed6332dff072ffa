#pragma once
// Run-length coded bit rows and matrices: the building bits of the clutter map. Each row keeps the
// cumulative ends of its runs of equal bits; identical consecutive rows share one array.
#include <cstdint>
#include <istream>
#include <memory>

// Largest number of columns of a clutter row (the run ends are 16-bit numbers).
constexpr std::uint32_t runbit_max_cols = 65535;
// Largest number of rows of a clutter matrix.
constexpr std::uint32_t runbit_max_rows = 65535;
// Largest number of runs in one row (zero-length runs are allowed, so this may exceed the column count).
constexpr std::uint32_t runbit_max_runs = 2 * runbit_max_cols + 2;

class Rfn_Runbitrow {
 public:
  Rfn_Runbitrow() = default;
  ~Rfn_Runbitrow();
  Rfn_Runbitrow(const Rfn_Runbitrow&) = delete;
  Rfn_Runbitrow& operator=(const Rfn_Runbitrow&) = delete;

  enum class read_result { ok, repeat, failed };
  // Reads one row of a clutter file for a raster of ncols columns (1..runbit_max_cols): the code
  // (2: repeat the row above; 0: the first run is open; anything else: the first run is a building),
  // then run lengths (0..65535) until their sum reaches ncols. Ends are clamped to ncols. A stream
  // that ends or holds a non-number inside the row, or too many runs, gives failed.
  read_result read(std::istream& in, std::uint16_t ncols);

  // Bit of column col (true: building). Columns past the row's end read as open.
  bool get(std::uint32_t col) const {
    if (ends == nullptr || col >= ends[last]) return false;
    return run_bit(find_run(col));
  }

  // Index of the run holding col (first end greater than col); col must be below the last end.
  std::uint32_t find_run(std::uint32_t col) const;
  // Bit of run k.
  bool run_bit(std::uint32_t k) const { return (k & 1u) == 0 ? first : !first; }

  // Both without ends, or the same first bit and the same ends.
  bool operator==(const Rfn_Runbitrow& other) const;

  // Frees its own ends and takes other's; the array stays owned by other.
  void share(const Rfn_Runbitrow& other);
  // A single open run over ncols columns (used for a first row coded "repeat").
  void make_open(std::uint16_t ncols);

  bool has_ends() const { return ends != nullptr; }

  std::uint16_t* ends = nullptr;  // cumulative run ends; run k covers ends[k-1] .. ends[k]-1
  std::uint32_t capacity = 0;     // entries allocated
  std::uint32_t last = 0;         // index of the last run
  bool first = false;             // bit of run 0
  bool owns = true;               // ends belongs to this row

 private:
  void release();
};

class Rfn_Runbitmatrix {
 public:
  Rfn_Runbitmatrix() = default;
  virtual ~Rfn_Runbitmatrix() = default;
  Rfn_Runbitmatrix(const Rfn_Runbitmatrix&) = delete;
  Rfn_Runbitmatrix& operator=(const Rfn_Runbitmatrix&) = delete;

  // Reads nrows, ncols and the rows. Returns false (and leaves the matrix empty) when the counts
  // are out of range or a row cannot be read.
  bool read(std::istream& in);

  // Bit of column col in row row (true: building); cells outside the matrix read as open.
  bool get(std::int64_t col, std::int64_t row) const {
    if (col < 0 || row < 0 || col >= ncols || row >= nrows) return false;
    return row_runs[static_cast<std::size_t>(row)].get(static_cast<std::uint32_t>(col));
  }
  const Rfn_Runbitrow& row(std::uint32_t r) const { return row_runs[r]; }

  std::unique_ptr<Rfn_Runbitrow[]> row_runs;
  std::uint32_t nrows = 0;
  std::uint32_t ncols = 0;
};

// Reads a bit matrix; sets the stream's failbit when the matrix cannot be read.
std::istream& operator>>(std::istream& in, Rfn_Runbitmatrix& m);
