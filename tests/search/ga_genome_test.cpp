// The genome over the site map: allele sets, decoding, initialisation and every operator.
#include <gtest/gtest.h>

#include <ga/garandom.h>

#include <random>
#include <utility>

#include "search/ga_genome.h"

namespace {

// A grid from row-major values (0 empty, i+1 station i, -(i+1) fixed station i), installed as
// the genome's allele sets and cell index.
Rfn_SiteGrid install(int rows, int columns, const std::vector<int>& values) {
  Rfn_SiteGrid g(rows, columns);
  g.cells = values;
  MyAlleleGenome::alleleSets = MyAlleleSetArray(g);
  int stations = 0;
  for (int v : values) stations += v != 0;
  MyAlleleGenome::cellIndex.assign(stations, 0);
  for (int i = 0; i < rows * columns; ++i)
    if (values[i] != 0) MyAlleleGenome::cellIndex[std::abs(values[i]) - 1] = i;
  return g;
}

// A grid of 3 x 4 with ten stations and two empty cells.
Rfn_SiteGrid install_ten_stations() {
  return install(3, 4, {1, 2, 0, 3, 4, 5, 6, 7, 8, 0, 9, 10});
}

// Reads the genes in row-major order (index y * width + x), the same order as the grid's cells and
// allele sets.
std::vector<int> genes(const MyAlleleGenome& g) {
  std::vector<int> out;
  for (int i = 0; i < g.width() * g.height(); ++i) out.push_back(g.geneAt(i));
  return out;
}

// Sets only the cells that have more than one allele, so fixed and empty cells keep their single
// allele.
void fill(MyAlleleGenome& g, int value) {
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      if (MyAlleleGenome::alleleCount(y * g.width() + x) > 1) g.setGene(x, y, value);
}

// Every gene is one of its cell's alleles.
void expect_valid_genes(const MyAlleleGenome& g, const char* what) {
  // Cells with one allele (fixed or empty) must hold exactly that allele; any other cell must hold
  // either off or on.
  for (int i = 0; i < g.width() * g.height(); ++i) {
    const auto& set = MyAlleleGenome::alleleset(i);
    if (set.size() == 1)
      EXPECT_EQ(g.geneAt(i), set.allele(0)) << what << " cell " << i;
    else
      EXPECT_TRUE(g.geneAt(i) == allele_off || g.geneAt(i) == allele_on) << what << " cell " << i;
  }
}

// Gives the genome a feasible flag and a nonzero active count, so the invariant test can see an
// operator reset both.
void mark_evaluated(MyAlleleGenome& g) {
  g.setFeasible(true);
  g.setActiveCount(5);
}

}  // namespace

TEST(AlleleGenome, SetsOfTheThreeByThreeMapWithAFixedCentre) {
  install(3, 3, {1, 0, 0, 0, -2, 0, 0, 0, 3});
  const std::vector<int> sizes{2, 1, 1, 1, 1, 1, 1, 1, 2};
  ASSERT_EQ(MyAlleleGenome::alleleSets.size(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(MyAlleleGenome::alleleCount(i), sizes[i]) << i;
  EXPECT_EQ(MyAlleleGenome::alleleset(0).allele(1), allele_on);
  EXPECT_EQ(MyAlleleGenome::candidateCount(), 3);
  EXPECT_EQ(MyAlleleGenome::fixedCount(), 1);
  MyAlleleGenome g(3, 3);
  g.applyFixedCells();
  // Candidate cells start off, empty cells hold their single allele, and the fixed centre holds
  // its own.
  EXPECT_EQ(genes(g), (std::vector<int>{0, -1, -1, -1, 2, -1, -1, -1, 0}));

  // Decoding: the fixed gene counts as on.
  g.setGene(2, 2, allele_on);
  int count = 0;
  // The result is indexed by station: station 1 is off, station 2 is fixed and therefore on, and
  // station 3 was just switched on. That gives two active stations.
  EXPECT_EQ(g.activeTransmitters(count), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(count, 2);

  // A map of one cell has no sets.
  install(1, 1, {1});
  EXPECT_EQ(MyAlleleGenome::alleleSets.size(), 0);
  EXPECT_EQ(MyAlleleGenome::candidateCount(), 0);
}

// A map that ends as a single row or column (two candidates always do) still has a set per cell.
TEST(AlleleGenome, SetsOfAMapOfOneRowOrOneColumn) {
  for (const auto& [rows, columns] : {std::pair{1, 3}, std::pair{3, 1}}) {
    SCOPED_TRACE(testing::Message() << rows << " x " << columns);
    install(rows, columns, {1, -2, 3});
    ASSERT_EQ(MyAlleleGenome::alleleSets.size(), 3);
    EXPECT_EQ(MyAlleleGenome::alleleCount(0), 2);
    EXPECT_EQ(MyAlleleGenome::alleleset(1).allele(0), allele_fixed);
    EXPECT_EQ(MyAlleleGenome::alleleCount(2), 2);
    // The candidate count includes the fixed station (three stations, one of them fixed), as in
    // the 3 x 3 map above.
    EXPECT_EQ(MyAlleleGenome::candidateCount(), 3);
    EXPECT_EQ(MyAlleleGenome::fixedCount(), 1);
  }
}

TEST(AlleleGenome, CopyCloneAndEqualIncludeTheOwnFields) {
  install_ten_stations();
  MyAlleleGenome a(4, 3);
  GAResetRNG(11);
  UniformInitializer(a);
  a.setFeasible(true);
  a.setActiveCount(4);
  std::unique_ptr<GAGenome> b(a.clone());
  EXPECT_TRUE(a.equal(*b));
  // The clone comes back as a GAGenome, so the genome's own fields are reached through a cast.
  auto& mb = static_cast<MyAlleleGenome&>(*b);
  EXPECT_TRUE(mb.feasible());
  EXPECT_EQ(mb.activeCount(), 4);
  // Changing only the active count already makes equal() false, so equal() compares that field as
  // well as the genes.
  mb.setActiveCount(3);
  EXPECT_FALSE(a.equal(mb));
  mb.setActiveCount(4);
  // Cell (0, 0) holds station 1, which is mutable, so toggling it changes one gene.
  mb.setGene(0, 0, a.gene(0, 0) == allele_on ? allele_off : allele_on);
  EXPECT_FALSE(a.equal(mb));
  MyAlleleGenome small(2, 2);
  // Copying from a 4 x 3 genome resizes the 2 x 2 genome to the source's shape.
  small.copy(a);
  EXPECT_EQ(small.width(), 4);
  EXPECT_TRUE(small.equal(a));
}

TEST(AlleleGenome, FlipMutatorCellByCellBelowOneChangeAndByDrawsAbove) {
  install_ten_stations();
  MyAlleleGenome start(4, 3);
  GAResetRNG(3);
  UniformInitializer(start);
  for (unsigned seed : {1u, 7u, 19u}) {
    // p = 0.05: m = 0.5, one coin per mutable cell, x from the right, y from the bottom.
    MyAlleleGenome g(start), expected(start);
    GAResetRNG(seed);
    const int flips = FlipMutator(g, 0.05f);
    GAResetRNG(seed);
    int expected_flips = 0;
    // Replays the mutator's draw order with the same seed. A coin is drawn only for mutable cells,
    // so the expected toggles consume the same random numbers.
    for (int x = 3; x >= 0; --x)
      for (int y = 2; y >= 0; --y)
        if (MyAlleleGenome::alleleCount(y * 4 + x) > 1 && GAFlipCoin(0.05f)) {
          expected.setGene(x, y, expected.gene(x, y) == allele_on ? allele_off : allele_on);
          ++expected_flips;
        }
    EXPECT_EQ(flips, expected_flips);
    EXPECT_EQ(genes(g), genes(expected));

    // p = 0.25: m = 2.5, three random mutable cells toggled, 2 returned.
    MyAlleleGenome h(start), drawn(start);
    // Resets the expected genome to the start for the second case.
    expected.copy(start);
    GAResetRNG(seed);
    EXPECT_EQ(FlipMutator(h, 0.25f), 2);
    GAResetRNG(seed);
    for (int k = 0; k < 3; ++k) {
      int x, y;
      // Draws cells with the same seed as the mutator. Toggling, rather than setting, means a cell
      // drawn twice ends where it began. A negative x would mean no mutable cell was found.
      drawn.randomMutableCell(x, y);
      ASSERT_GE(x, 0);
      expected.setGene(x, y, expected.gene(x, y) == allele_on ? allele_off : allele_on);
    }
    EXPECT_EQ(genes(h), genes(expected));
  }
}

TEST(AlleleGenome, VariableMutatorOnANarrowGenomeIsFlipMutator) {
  install(2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  for (float p : {0.05f, 0.25f}) {
    MyAlleleGenome a(5, 2);
    // Both genomes start identical, and each mutator runs from seed 9. The flip count and the
    // genes must then match exactly.
    GAResetRNG(5);
    UniformInitializer(a);
    MyAlleleGenome b(a);
    GAResetRNG(9);
    const int na = VariableMutator(a, p);
    GAResetRNG(9);
    const int nb = FlipMutator(b, p);
    EXPECT_EQ(na, nb);
    EXPECT_EQ(genes(a), genes(b));
  }
}

TEST(AlleleGenome, VariableMutatorOnlySwitchesStationsOff) {
  install(3, 3, {1, 2, 3, 4, -5, 6, 7, 8, 9});
  MyAlleleGenome g(3, 3);
  g.applyFixedCells();
  fill(g, allele_on);
  const std::vector<int> before = genes(g);
  GAResetRNG(4);
  const int n = VariableMutator(g, 0.3f);
  const std::vector<int> after = genes(g);
  int off = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    // A cell may only stay as it was or go from on to off; a fixed or off cell never changes.
    EXPECT_TRUE(after[i] == before[i] || (before[i] == allele_on && after[i] == allele_off));
    off += after[i] != before[i];
  }
  EXPECT_EQ(n, off);
}

TEST(AlleleGenome, BestQuadrantCrossover) {
  install(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Mother has every station on, and father has only the two corners on.
  MyAlleleGenome mother(3, 3), father(3, 3);
  fill(mother, allele_on);
  father.setGene(0, 0, allele_on);
  father.setGene(2, 2, allele_on);

  // An infeasible parent: the one-point crossover, draw for draw.
  mother.setFeasible(true);
  MyAlleleGenome s1(3, 3), b1(3, 3), s2(3, 3), b2(3, 3);
  // Reseeding before each call makes both crossovers make the same draws.
  GAResetRNG(8);
  EXPECT_EQ(BestQuadrantCrossover(mother, father, &s1, &b1), 2);
  GAResetRNG(8);
  EXPECT_EQ(OnePointCrossover(mother, father, &s2, &b2), 2);
  EXPECT_EQ(genes(s1), genes(s2));
  EXPECT_EQ(genes(b1), genes(b2));

  // Both feasible: the sister takes the sparser block of every pair (the mother's on a tie).
  father.setFeasible(true);
  MyAlleleGenome sister(3, 3);
  EXPECT_EQ(BestQuadrantCrossover(mother, father, &sister, nullptr), 1);
  // Father's on cells are a subset of mother's. A block of equal counts is therefore identical in
  // both parents, and the sister equals the father whichever parent comes first. The return value
  // counts the children asked for: 1, 2 or 0.
  EXPECT_EQ(genes(sister), genes(father));
  EXPECT_EQ(BestQuadrantCrossover(father, mother, &sister, nullptr), 1);
  EXPECT_EQ(genes(sister), genes(father));
  MyAlleleGenome brother(3, 3);
  EXPECT_EQ(BestQuadrantCrossover(mother, father, &sister, &brother), 2);
  EXPECT_EQ(genes(sister), genes(father));
  EXPECT_EQ(BestQuadrantCrossover(mother, father, nullptr, nullptr), 0);
}

TEST(AlleleGenome, TwoPointsCrossoverOfOneCell) {
  install(4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // A seed whose four draws give x1 = x2 and y1 = y2.
  unsigned seed = 1;
  int x1 = 0, y1 = 0;
  // Repeats the crossover's four draws (x1, x2 from x1 on, y1, y2 from y1 on) until a seed gives a
  // single-cell rectangle.
  for (;; ++seed) {
    GAResetRNG(seed);
    x1 = GARandomInt(0, 3);
    const int x2 = GARandomInt(x1, 3);
    y1 = GARandomInt(0, 3);
    const int y2 = GARandomInt(y1, 3);
    if (x1 == x2 && y1 == y2) break;
  }
  MyAlleleGenome mother(4, 4), father(4, 4), sister(4, 4), brother(4, 4);
  fill(father, allele_on);
  GAResetRNG(seed);
  EXPECT_EQ(TwoPointsCrossover(mother, father, &sister, &brother), 2);
  // Only the cell inside the rectangle comes from the father, who is all on. The sister therefore
  // has one station on, and the brother has the other fifteen.
  EXPECT_EQ(sister.countActive(0, 4, 0, 4), 1);
  EXPECT_EQ(sister.gene(x1, y1), allele_on);
  EXPECT_EQ(brother.countActive(0, 4, 0, 4), 15);
  EXPECT_EQ(brother.gene(x1, y1), allele_off);
}

TEST(AlleleGenome, CellDifferenceComparator) {
  install(2, 2, {1, 2, 3, 4});
  MyAlleleGenome a(2, 2), b(2, 2), wide(4, 1);
  EXPECT_EQ(CellDifferenceComparator(a, a), 0.0f);
  // A 4 x 1 genome has as many cells as a 2 x 2 one, but a different shape still gives -1.
  EXPECT_EQ(CellDifferenceComparator(a, wide), -1.0f);
  b.setGene(0, 0, allele_on);
  b.setGene(1, 1, allele_on);
  EXPECT_EQ(CellDifferenceComparator(a, b), 0.5f);  // 2 of 4 candidates
}

TEST(AlleleGenome, ExpertInitializeAtOrBelowTheFixedCountSwitchesNothingOn) {
  // Stations 1 and 4 are fixed, and cell 2 is empty.
  install(2, 3, {-1, 2, 0, 3, -4, 5});
  for (int n : {0, 1, 2}) {
    MyAlleleGenome g(3, 2);
    GAResetRNG(6);
    g.expertInitialize(n);
    // countActive does not count the two fixed cells, which hold 2. While n does not exceed the
    // fixed count, every candidate stays off.
    EXPECT_EQ(g.countActive(0, 3, 0, 2), 0) << n;
    EXPECT_EQ(genes(g), (std::vector<int>{2, 0, -1, 0, 2, 0})) << n;
  }
  MyAlleleGenome g(3, 2);
  GAResetRNG(6);
  g.expertInitialize(4);
  // With n = 4 and two fixed stations, one or two candidates come on.
  EXPECT_LE(g.countActive(0, 3, 0, 2), 2);
  EXPECT_GE(g.countActive(0, 3, 0, 2), 1);
}

// Over random maps and genomes: every operator keeps fixed cells at 2, empty cells at -1 and
// station cells at 0 or 1, and resets the evaluation of what it changed.
TEST(AlleleGenome, OperatorInvariantsOverRandomGenomes) {
  std::mt19937 random(77);
  const GAGenome::SexualCrossover crossovers[] = {UniformCrossover,   OnePointCrossover,
                                                  EvenOddCrossover,   TwoPointsCrossover,
                                                  CyclicTwoPointsCrossover, BestQuadrantCrossover};
  const GAGenome::Mutator mutators[] = {FlipMutator, SwapMutator, VariableMutator};
  for (int round = 0; round < 40; ++round) {
    // Each side is between 2 and 6 cells.
    const int rows = 2 + static_cast<int>(random() % 5), columns = 2 + static_cast<int>(random() % 5);
    std::vector<int> values(rows * columns, 0);
    int stations = 0;
    for (int& v : values)
      if (random() % 3 != 0) {
        ++stations;
        v = random() % 6 == 0 ? -stations : stations;
      }
    // Maps with fewer than two stations are skipped.
    if (stations < 2) continue;
    install(rows, columns, values);
    GAResetRNG(static_cast<unsigned>(round + 1));
    // The genome is built with its width (columns) first and its height (rows) second.
    MyAlleleGenome mother(columns, rows), father(columns, rows);
    UniformInitializer(mother);
    UniformInitializer(father);
    expect_valid_genes(mother, "initializer");
    mark_evaluated(mother);
    mark_evaluated(father);
    for (GAGenome::Mutator mutate : mutators)
      for (float p : {0.05f, 0.3f, 1.0f}) {
        MyAlleleGenome g(mother);
        const int n = mutate(g, p);
        expect_valid_genes(g, "mutator");
        // Only a genome that the mutator changed must have its evaluation reset.
        if (n > 0) {
          EXPECT_FALSE(g.feasible());
          EXPECT_EQ(g.activeCount(), 0);
        }
      }
    for (GAGenome::SexualCrossover cross : crossovers)
      for (bool both : {true, false}) {
        MyAlleleGenome sister(columns, rows), brother(columns, rows);
        // The children are marked as evaluated so that any reset done by the crossover shows.
        mark_evaluated(sister);
        mark_evaluated(brother);
        const int n = cross(mother, father, &sister, both ? &brother : nullptr);
        EXPECT_EQ(n, both ? 2 : 1);
        expect_valid_genes(sister, "crossover");
        EXPECT_FALSE(sister.feasible());
        EXPECT_EQ(sister.activeCount(), 0);
        if (both) {
          expect_valid_genes(brother, "crossover");
          EXPECT_FALSE(brother.feasible());
        }
      }
  }
}
