/*
 * Defines a two-dimensional allele genome whose cells are the cells of a site grid. The class-wide
 * allele sets, cell index and problem pointer are static, so every genome in the program shares
 * them. Each cell's allele set comes from its grid value: no station, fixed, or off/on. The genome
 * decodes into one used flag per candidate through cellIndex. The initializers, mutators and
 * crossovers here change genes, then clear the feasible flag and active count and mark the genome
 * unevaluated, so AssignmentObjective scores it again. The 3x3 blocks from genome_blocks drive
 * VariableMutator and BestQuadrantCrossover.
 */
#include "search/ga_genome.h"

#include <algorithm>
#include <memory>

#include <ga/garandom.h>

// The run sets problem for its duration and resets it to null. Populations set alleleSets and
// cellIndex.
Rfn_Assignment* MyAlleleGenome::problem = nullptr;
MyAlleleSetArray MyAlleleGenome::alleleSets;
std::vector<int> MyAlleleGenome::cellIndex;

// Sets are added row by row, so set index r * columns + c matches the genome index y * width + x.
// Grid value 0 gives {no station}, a negative value gives {fixed} and a positive value gives {off,
// on}. candidates_ counts every nonzero cell; fixed_ counts the negative ones.
MyAlleleSetArray::MyAlleleSetArray(const Rfn_SiteGrid& grid) {
  // A grid of at most one row and one column builds no sets, and alleleCount then returns 0
  // everywhere.
  if (grid.rows - 1 < 1 && grid.columns - 1 < 1) return;
  static const _myalleletype empty[] = {allele_no_station};
  static const _myalleletype fixed[] = {allele_fixed};
  static const _myalleletype station[] = {allele_off, allele_on};
  // Collected in a second array that starts with its first set: GAlib's growth of an array
  // without sets copies from a null block.
  std::unique_ptr<GAAlleleSetArray<_myalleletype>> sets;
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const int v = grid.at(r, c);
      const GAAlleleSet<_myalleletype> set = v == 0  ? GAAlleleSet<_myalleletype>(1, empty)
                                             : v < 0 ? GAAlleleSet<_myalleletype>(1, fixed)
                                                     : GAAlleleSet<_myalleletype>(2, station);
      if (sets)
        sets->add(set);
      else
        sets = std::make_unique<GAAlleleSetArray<_myalleletype>>(set);
      if (v != 0) ++candidates_;
      if (v < 0) ++fixed_;
    }
  // The assembled array replaces this object's sets.
  GAAlleleSetArray<_myalleletype>::operator=(*sets);
}

// ---- genome -----------------------------------------------------------------------------------

MyAlleleGenome::MyAlleleGenome(unsigned width, unsigned height, GAGenome::Initializer initializer,
                               GAGenome::SexualCrossover crossover, GAGenome::Mutator mutator,
                               GAGenome::Evaluator evaluator, void* user_data)
    : GA2DArrayGenome<_myalleletype>(width, height, evaluator ? evaluator : AssignmentObjective,
                                     user_data) {
  // All genes start off before any initializer runs.
  std::fill(this->a, this->a + this->sz, allele_off);
  this->initializer(initializer ? initializer : UniformInitializer);
  this->crossover(crossover ? crossover : OnePointCrossover);
  this->mutator(mutator ? mutator : FlipMutator);
  // Null operators fall back to the defaults above, and the distance is always
  // CellDifferenceComparator.
  this->comparator(CellDifferenceComparator);
}

MyAlleleGenome::MyAlleleGenome(const MyAlleleGenome& other)
    : GA2DArrayGenome<_myalleletype>(other.nx, other.ny) {
  copy(other);
}

void MyAlleleGenome::copy(const GAGenome& other) {
  if (&other == this) return;
  const auto* g = dynamic_cast<const MyAlleleGenome*>(&other);
  // A genome of another type is ignored without an error. A matching genome also passes on its
  // feasible flag and active count.
  if (g == nullptr) return;
  GA2DArrayGenome<_myalleletype>::copy(*g);
  feasible_ = g->feasible_;
  active_ = g->active_;
}

GAGenome* MyAlleleGenome::clone(GAGenome::CloneMethod) const { return new MyAlleleGenome(*this); }

int MyAlleleGenome::equal(const GAGenome& other) const {
  if (&other == this) return 1;
  const auto* g = dynamic_cast<const MyAlleleGenome*>(&other);
  if (g == nullptr || g->feasible_ != feasible_ || g->active_ != active_ || g->nx != nx ||
      g->ny != ny)
    return 0;
  // Equality also requires the same feasible flag, active count and size, not only the same genes.
  return std::equal(this->a, this->a + this->sz, g->a) ? 1 : 0;
}

void MyAlleleGenome::resetEvaluation() {
  feasible_ = false;
  active_ = 0;
  // Clearing _evaluated makes GAlib call the evaluator again on the next score request.
  _evaluated = gaFalse;
}

int MyAlleleGenome::countActive(int x0, int x1, int y0, int y1) const {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (gene(x, y) == allele_on) ++n;
  return n;
}

double MyAlleleGenome::activeShare(int x0, int x1, int y0, int y1) const {
  // The share is relative to the stored active_, not to a fresh count, so callers refresh it
  // first, as VariableMutator does.
  if (active_ < 1) return 0.0;
  return static_cast<double>(countActive(x0, x1, y0, y1)) / active_;
}

void MyAlleleGenome::copyBlock(const MyAlleleGenome& source, int x, int y, int sx, int sy, int w,
                               int h) {
  // Invalid bounds skip the copy, but the evaluation is still reset.
  if (x >= 0 && y >= 0 && sx >= 0 && sy >= 0 && w > 0 && h > 0)
    GA2DArrayGenome<_myalleletype>::copy(source, x, y, sx, sy, w, h);
  resetEvaluation();
}

int MyAlleleGenome::alleleCount(int i) {
  const int n = alleleSets.size();
  // The index wraps modulo the number of sets, and an empty array gives 0 alleles.
  return n == 0 ? 0 : alleleSets.set(static_cast<unsigned>(i % n)).size();
}

const GAAlleleSet<_myalleletype>& MyAlleleGenome::alleleset(int i) {
  return alleleSets.set(static_cast<unsigned>(i % alleleSets.size()));
}

// Draws up to size + 1 random cells and returns the first with more than one allele. On a 3-wide
// grid, index 4 gives x = 1 and y = 1. When no draw hits such a cell, it returns -1, -1.
void MyAlleleGenome::randomMutableCell(int& x, int& y) const {
  const int size = static_cast<int>(nx * ny);
  x = y = -1;
  if (size < 1) return;
  for (int draw = 0; draw < size + 1; ++draw) {
    const int i = GARandomInt(0, size - 1);
    if (alleleCount(i) > 1) {
      x = i % static_cast<int>(nx);
      y = i / static_cast<int>(nx);
      return;
    }
  }
}

void MyAlleleGenome::randomMutableCell(int x0, int y0, int& x, int& y) const {
  const int size = static_cast<int>(nx * ny);
  randomMutableCell(x, y);
  // Redraws while the draw lands on (x0, y0). If it never leaves that cell or finds none, it
  // returns -1, -1.
  for (int repeat = 0; repeat < size + 1 && x == x0 && y == y0 && x >= 0; ++repeat)
    randomMutableCell(x, y);
  if (x < 0 || (x == x0 && y == y0)) x = y = -1;
}

void MyAlleleGenome::activeTransmitters(std::vector<int>& flags, int& count) const {
  // flags holds one entry per candidate position s, read from genome cell cellIndex[s]. Fixed
  // cells count as on, and an index outside the genome counts as off.
  flags.resize(cellIndex.size());
  count = 0;
  const int size = static_cast<int>(this->sz);
  for (size_t s = 0; s < cellIndex.size(); ++s) {
    const int i = cellIndex[s];
    const int g = (i >= 0 && i < size) ? this->a[i] : allele_off;
    const int on = (g == allele_on || g == allele_fixed) ? 1 : 0;
    flags[s] = on;
    count += on;
  }
}

std::vector<int> MyAlleleGenome::activeTransmitters(int& count) const {
  std::vector<int> flags;
  activeTransmitters(flags, count);
  return flags;
}

// Each on cell in the rectangle is switched off with probability p. The return value is the number
// switched off.
int MyAlleleGenome::thinOut(int x0, int x1, int y0, int y1, float p) {
  if (p <= 0.0f) return 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (gene(x, y) == allele_on && GAFlipCoin(p)) {
        gene(x, y, allele_off);
        ++n;
      }
  return n;
}

void MyAlleleGenome::applyFixedCells() {
  if (alleleSets.size() == 0) return;
  for (int x = static_cast<int>(nx) - 1; x >= 0; --x)
    for (int y = static_cast<int>(ny) - 1; y >= 0; --y) {
      const int i = y * static_cast<int>(nx) + x;
      // Each single-allele cell is forced to its only allele, so fixed cells become fixed and
      // empty cells become no-station.
      if (alleleCount(i) == 1) gene(x, y, alleleset(i).allele(0));
    }
}

// n counts fixed stations too, so n = 8 with 2 fixed cells switches on 6 mutable cells. The loop
// always ends. A failed draw lowers the target, and after n draws hit cells already on, the target
// drops by one and the miss count restarts.
void MyAlleleGenome::expertInitialize(int n) {
  resetEvaluation();
  applyFixedCells();
  n -= fixedCount();
  int i = 0, misses = 0;
  while (i < n) {
    int x, y;
    randomMutableCell(x, y);
    if (x < 0) {
      --n;
    } else if (gene(x, y) == allele_off) {
      gene(x, y, allele_on);
      ++i;
    } else if (++misses >= n) {
      --n;
      misses = 0;
    }
  }
}

std::vector<Rfn_GenomeBlock> genome_blocks(int width, int height) {
  // The last block in each direction takes the remainder. For a width of 10, the columns are
  // [0,3), [3,6) and [6,10). Blocks are listed column by column.
  const int bw = width / 3, bh = height / 3;
  const int xs[4] = {0, bw, 2 * bw, width};
  const int ys[4] = {0, bh, 2 * bh, height};
  std::vector<Rfn_GenomeBlock> blocks;
  for (int cx = 0; cx < 3; ++cx)
    for (int cy = 0; cy < 3; ++cy) blocks.push_back({xs[cx], xs[cx + 1], ys[cy], ys[cy + 1]});
  return blocks;
}

// ---- initializer and mutators -----------------------------------------------------------------

void UniformInitializer(GAGenome& genome) {
  auto& g = static_cast<MyAlleleGenome&>(genome);
  g.resetEvaluation();
  if (MyAlleleGenome::alleleSets.size() == 0) return;
  for (int x = g.width() - 1; x >= 0; --x)
    for (int y = g.height() - 1; y >= 0; --y) {
      const auto& set = g.alleleset(x, y);
      // Mutable cells get a random allele, and single-allele cells get their only one.
      g.setGene(x, y, set.size() < 2 ? set.allele(0) : set.allele());
    }
}

namespace {

void toggle(MyAlleleGenome& g, int x, int y) {
  g.setGene(x, y, g.gene(x, y) == allele_on ? allele_off : allele_on);
}

void swap_genes(MyAlleleGenome& g, int x, int y, int x2, int y2) {
  const _myalleletype v = g.gene(x, y);
  g.gene(x, y, g.gene(x2, y2));
  g.gene(x2, y2, v);
}

// The frame of the flip and swap mutators: below one expected change per genome every mutable
// cell is tried with a coin; otherwise ceil(candidates x p) random mutable cells are changed.
// `change_cell` changes the cell and says whether it did; `change_random` picks and changes a
// random cell and says whether it found one.
template <class ChangeCell, class ChangeRandom>
int mutate_cells(MyAlleleGenome& g, float p, ChangeCell change_cell, ChangeRandom change_random) {
  if (p <= 0.0f) return 0;
  // m is the expected number of changes. With 50 candidates, p = 0.01 gives 0.5, so each mutable
  // cell is tried with a coin. p = 0.05 gives 2.5, so random cells are changed until i reaches
  // 2.5, which means three changes.
  float m = static_cast<float>(MyAlleleGenome::candidateCount()) * p;
  if (m < 1.0f) {
    m = 0.0f;
    for (int x = g.width() - 1; x >= 0; --x)
      for (int y = g.height() - 1; y >= 0; --y)
        if (MyAlleleGenome::alleleCount(y * g.width() + x) > 1 && GAFlipCoin(p) &&
            change_cell(x, y))
          m += 1.0f;
  } else {
    for (int i = 0; static_cast<float>(i) < m;) {
      if (change_random())
        ++i;
      else
        m -= 1.0f;
    }
  }
  // The evaluation is reset only when the count of changes stays above zero.
  if (m > 0.0f) g.resetEvaluation();
  return static_cast<int>(m);
}

}  // namespace

int FlipMutator(GAGenome& genome, float p) {
  auto& g = static_cast<MyAlleleGenome&>(genome);
  return mutate_cells(
      g, p,
      [&](int x, int y) {
        toggle(g, x, y);
        return true;
      },
      [&] {
        int x, y;
        g.randomMutableCell(x, y);
        if (x < 0) return false;
        toggle(g, x, y);
        return true;
      });
}

int SwapMutator(GAGenome& genome, float p) {
  auto& g = static_cast<MyAlleleGenome&>(genome);
  // Exchanges the cell's gene with another random mutable cell, and reports false when no other
  // cell is found.
  auto swap_with_other = [&](int x, int y) {
    int x2, y2;
    g.randomMutableCell(x, y, x2, y2);
    if (x2 < 0) return false;
    swap_genes(g, x, y, x2, y2);
    return true;
  };
  return mutate_cells(g, p, swap_with_other, [&] {
    int x, y;
    g.randomMutableCell(x, y);
    return x >= 0 && swap_with_other(x, y);
  });
}

int VariableMutator(GAGenome& genome, float p) {
  auto& g = static_cast<MyAlleleGenome&>(genome);
  // Genomes under 3x3 have no blocks, so they use FlipMutator instead.
  if (g.width() < 3 || g.height() < 3) return FlipMutator(g, p);
  if (p <= 0.0f) return 0;
  // Refreshes active_ from the current genes so that activeShare below is accurate.
  g.setActiveCount(g.countActive(0, g.width(), 0, g.height()));
  int count = 0;
  for (const Rfn_GenomeBlock& b : genome_blocks(g.width(), g.height())) {
    const double share = g.activeShare(b.x0, b.x1, b.y0, b.y1);
    // Each block is thinned with probability p x (1 + share). For example, p = 0.1 and a block
    // holding 40% of the active stations give 0.14. This mutator only switches stations off.
    count += g.thinOut(b.x0, b.x1, b.y0, b.y1, static_cast<float>(p * share + p));
  }
  if (count > 0) g.resetEvaluation();
  return count;
}

// ---- crossovers -------------------------------------------------------------------------------

namespace {

// A null child is skipped.
void reset_children(GAGenome* sister, GAGenome* brother) {
  if (sister) static_cast<MyAlleleGenome*>(sister)->resetEvaluation();
  if (brother) static_cast<MyAlleleGenome*>(brother)->resetEvaluation();
}

// child = base with the cells of `region` (column ranges x row ranges) taken from `other`.
struct Range {
  int from, to;  // inclusive
};
void assemble(MyAlleleGenome& child, const MyAlleleGenome& base, const MyAlleleGenome& other,
              const std::vector<Range>& columns, const std::vector<Range>& rows) {
  // The child starts as a copy of base, then each column-range by row-range rectangle is copied
  // from other. Ranges are inclusive, hence the + 1 in the widths.
  child.copy(base);
  for (const Range& c : columns)
    for (const Range& r : rows)
      child.copyBlock(other, c.from, r.from, c.from, r.from, c.to - c.from + 1, r.to - r.from + 1);
  child.resetEvaluation();
}

// Columns (or rows) x1..x2, wrapping around the end when x1 > x2.
std::vector<Range> cyclic_ranges(int x1, int x2, int n) {
  if (x1 <= x2) return {{x1, x2}};
  // For example, x1 = 7, x2 = 2 and n = 10 give [7,9] and [0,2].
  return {{x1, n - 1}, {0, x2}};
}

}  // namespace

namespace {

// A crossover of GAlib's two-dimensional array genome, then the children's evaluation reset.
template <GAGenome::SexualCrossover library_crossover>
int reset_after(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                GAGenome* brother) {
  // The library crossover runs first, then the children's evaluations are reset so they get scored
  // again.
  const int n = library_crossover(mother, father, sister, brother);
  reset_children(sister, brother);
  return n;
}

}  // namespace

int UniformCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                     GAGenome* brother) {
  return reset_after<GA2DArrayGenome<_myalleletype>::UniformCrossover>(mother, father, sister,
                                                                       brother);
}

int OnePointCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                      GAGenome* brother) {
  return reset_after<GA2DArrayGenome<_myalleletype>::OnePointCrossover>(mother, father, sister,
                                                                        brother);
}

int EvenOddCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                     GAGenome* brother) {
  return reset_after<GA2DArrayGenome<_myalleletype>::EvenOddCrossover>(mother, father, sister,
                                                                       brother);
}

int TwoPointsCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                       GAGenome* brother) {
  const auto& mom = static_cast<const MyAlleleGenome&>(mother);
  const auto& dad = static_cast<const MyAlleleGenome&>(father);
  if (!sister && !brother) return 0;
  const int W = mom.width(), H = mom.height();
  const int x1 = GARandomInt(0, W - 1);
  // Drawing x2 from x1 upward keeps the rectangle in one piece.
  const int x2 = GARandomInt(x1, W - 1);
  const int y1 = GARandomInt(0, H - 1);
  const int y2 = GARandomInt(y1, H - 1);
  const std::vector<Range> columns{{x1, x2}}, rows{{y1, y2}};
  if (sister && brother) {
    assemble(static_cast<MyAlleleGenome&>(*sister), mom, dad, columns, rows);
    assemble(static_cast<MyAlleleGenome&>(*brother), dad, mom, columns, rows);
    return 2;
  }
  auto& child = static_cast<MyAlleleGenome&>(sister ? *sister : *brother);
  // A single child starts from a random parent and takes the rectangle from the other.
  if (GARandomBit())
    assemble(child, mom, dad, columns, rows);
  else
    assemble(child, dad, mom, columns, rows);
  return 1;
}

int CyclicTwoPointsCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                             GAGenome* brother) {
  const auto& mom = static_cast<const MyAlleleGenome&>(mother);
  const auto& dad = static_cast<const MyAlleleGenome&>(father);
  if (!sister && !brother) return 0;
  const int W = mom.width(), H = mom.height();
  const int x1 = GARandomInt(0, W - 1);
  const int x2 = GARandomInt(0, W - 1);
  const int y1 = GARandomInt(0, H - 1);
  const int y2 = GARandomInt(0, H - 1);
  // Wrapped ranges can split the exchanged region into up to four corner rectangles.
  const std::vector<Range> columns = cyclic_ranges(x1, x2, W), rows = cyclic_ranges(y1, y2, H);
  if (sister && brother) {
    assemble(static_cast<MyAlleleGenome&>(*sister), mom, dad, columns, rows);
    assemble(static_cast<MyAlleleGenome&>(*brother), dad, mom, columns, rows);
    return 2;
  }
  // A single child here always starts from the mother.
  assemble(static_cast<MyAlleleGenome&>(sister ? *sister : *brother), mom, dad, columns, rows);
  return 1;
}

int BestQuadrantCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                          GAGenome* brother) {
  const auto& mom = static_cast<const MyAlleleGenome&>(mother);
  const auto& dad = static_cast<const MyAlleleGenome&>(father);
  const int W = mom.width(), H = mom.height();
  // An infeasible parent or a genome under 3x3 falls back to OnePointCrossover.
  if (!mom.feasible() || !dad.feasible() || W < 3 || H < 3)
    return OnePointCrossover(mother, father, sister, brother);
  if (!sister && !brother) return 0;
  const std::vector<Rfn_GenomeBlock> blocks = genome_blocks(W, H);
  auto take = [](MyAlleleGenome& child, const MyAlleleGenome& from, const Rfn_GenomeBlock& b) {
    child.copyBlock(from, b.x0, b.y0, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  };
  if (sister && brother) {
    auto& sis = static_cast<MyAlleleGenome&>(*sister);
    auto& bro = static_cast<MyAlleleGenome&>(*brother);
    sis.copy(mom);
    bro.copy(dad);
    for (const Rfn_GenomeBlock& b : blocks) {
      const bool mother_denser =
          mom.countActive(b.x0, b.x1, b.y0, b.y1) > dad.countActive(b.x0, b.x1, b.y0, b.y1);
      const MyAlleleGenome& sparser = mother_denser ? dad : mom;
      const MyAlleleGenome& denser = mother_denser ? mom : dad;
      take(sis, sparser, b);
      // The sister always takes the block with fewer stations on; the brother takes it with
      // probability 0.75.
      take(bro, GAFlipCoin(0.75f) ? sparser : denser, b);
    }
    sis.resetEvaluation();
    bro.resetEvaluation();
    return 2;
  }
  auto& child = static_cast<MyAlleleGenome&>(sister ? *sister : *brother);
  child.copy(mom);
  for (const Rfn_GenomeBlock& b : blocks) {
    const bool father_sparser =
        dad.countActive(b.x0, b.x1, b.y0, b.y1) < mom.countActive(b.x0, b.x1, b.y0, b.y1);
    take(child, father_sparser ? dad : mom, b);
  }
  child.resetEvaluation();
  return 1;
}

float CellDifferenceComparator(const GAGenome& first, const GAGenome& second) {
  const auto& a = static_cast<const MyAlleleGenome&>(first);
  const auto& b = static_cast<const MyAlleleGenome&>(second);
  // Genomes of different sizes return -1, and a zero-size genome returns 0.
  if (a.width() != b.width() || a.height() != b.height()) return -1.0f;
  if (a.width() * a.height() == 0) return 0.0f;
  int differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.gene(x, y) != b.gene(x, y)) ++differ;
  // A map without candidates has no mutable cell; the count alone is then the distance.
  const int candidates = std::max(1, MyAlleleGenome::candidateCount());
  // The distance is the share of differing cells over the candidate count. For example, 5
  // differing cells with 20 candidates give 0.25.
  return static_cast<float>(static_cast<double>(differ) / candidates);
}
