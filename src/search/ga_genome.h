#pragma once
// The genetic search's genome: a two-dimensional GAlib array genome laid over the site map, one
// gene per map cell, saying whether the station in that cell is switched on; the allele set of
// every cell; and the genetic operators GAlib calls through the genome.
//
// Search-internal: includes GAlib, so only search sources include it.
#include <vector>

#include <ga/GA2DArrayGenome.h>
#include <ga/GAAllele.h>

#include "search/site_map.h"

class Rfn_Assignment;

// Gene values.
enum _myalleletype : int {
  allele_no_station = -1,
  allele_off = 0,
  allele_on = 1,
  allele_fixed = 2,  // fixed station, always on
};

// One enumerated allele set per map cell in row-major order: {-1} empty, {0, 1} station, {2}
// fixed station; with the counts of station cells (fixed ones included) and of fixed cells.
class MyAlleleSetArray : public GAAlleleSetArray<_myalleletype> {
 public:
  MyAlleleSetArray() = default;
  // No set for a map of one cell or none.
  explicit MyAlleleSetArray(const Rfn_SiteGrid& grid);

  int candidateCount() const { return candidates_; }
  int fixedCount() const { return fixed_; }

 private:
  int candidates_ = 0;
  int fixed_ = 0;
};

class MyAlleleGenome : public GA2DArrayGenome<_myalleletype> {
 public:
  GADefineIdentity("MyAlleleGenome", 251);

  // All genes 0. Null operators take the defaults: UniformInitializer, OnePointCrossover,
  // FlipMutator and the evaluator AssignmentObjective; the comparator is always
  // CellDifferenceComparator.
  MyAlleleGenome(unsigned width, unsigned height, GAGenome::Initializer initializer = nullptr,
                 GAGenome::SexualCrossover crossover = nullptr, GAGenome::Mutator mutator = nullptr,
                 GAGenome::Evaluator evaluator = nullptr, void* user_data = nullptr);
  MyAlleleGenome(const MyAlleleGenome& other);
  ~MyAlleleGenome() override = default;
  MyAlleleGenome& operator=(const MyAlleleGenome& other) {
    copy(other);
    return *this;
  }

  void copy(const GAGenome& other) override;
  GAGenome* clone(GAGenome::CloneMethod flag = CONTENTS) const override;
  int equal(const GAGenome& other) const override;
  using GA2DArrayGenome<_myalleletype>::copy;

  static int candidateCount() { return alleleSets.candidateCount(); }
  static int fixedCount() { return alleleSets.fixedCount(); }
  bool feasible() const { return feasible_; }
  int activeCount() const { return active_; }
  void setFeasible(bool f) { feasible_ = f; }
  void setActiveCount(int n) { active_ = n; }
  // Feasible false, active count 0 and GAlib's evaluated flag cleared.
  void resetEvaluation();

  // Genes equal to 1 in [x0, x1) x [y0, y1) (fixed genes are not counted).
  int countActive(int x0, int x1, int y0, int y1) const;
  // countActive / active count; 0 when the active count is below 1.
  double activeShare(int x0, int x1, int y0, int y1) const;
  // GAlib's block copy from the source (w x h from (sx, sy) to (x, y)), clipped to both genomes;
  // then resetEvaluation.
  void copyBlock(const MyAlleleGenome& source, int x, int y, int sx, int sy, int w, int h);

  // Number of alleles of cell i (modulo the number of sets); 0 when there are no sets.
  static int alleleCount(int i);
  static const GAAlleleSet<_myalleletype>& alleleset(int i);
  const GAAlleleSet<_myalleletype>& alleleset(int x, int y) const { return alleleset(y * nx + x); }
  // A random cell with more than one allele, (-1, -1) when the draws find none.
  void randomMutableCell(int& x, int& y) const;
  // The same, never the cell (x0, y0).
  void randomMutableCell(int x0, int y0, int& x, int& y) const;

  // Decoding: per station (candidate index) 1 when its gene is on (1 or fixed 2), else 0; count
  // is the number of stations on. `flags` is resized to the number of stations.
  void activeTransmitters(std::vector<int>& flags, int& count) const;
  std::vector<int> activeTransmitters(int& count) const;

  // Each gene 1 in [x0, x1) x [y0, y1) becomes 0 with probability p; returns how many did.
  int thinOut(int x0, int x1, int y0, int y1, float p);
  // Every cell with a single allele gets it (-1 or 2).
  void applyFixedCells();
  // Switches on about n stations in random mutable cells, fixed ones included in n.
  void expertInitialize(int n);

  int geneAt(int i) const { return this->a[i]; }
  void setGene(int x, int y, int value) { gene(x, y, static_cast<_myalleletype>(value)); }

  // Class-wide data of one run.
  static Rfn_Assignment* problem;       // the record the objective evaluates into, or null
  static MyAlleleSetArray alleleSets;   // replaced by each new population
  static std::vector<int> cellIndex;    // station (candidate index) -> linear cell index

 private:
  bool feasible_ = false;
  int active_ = 0;
};

// The block partition of a genome: 3 column ranges x 3 row ranges, the last ones taking the
// remainder, visited column range by column range.
struct Rfn_GenomeBlock {
  int x0, x1, y0, y1;
};
std::vector<Rfn_GenomeBlock> genome_blocks(int width, int height);

void UniformInitializer(GAGenome& g);
int FlipMutator(GAGenome& g, float p);
int SwapMutator(GAGenome& g, float p);
int VariableMutator(GAGenome& g, float p);
int UniformCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                     GAGenome* brother);
int OnePointCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                      GAGenome* brother);
int EvenOddCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                     GAGenome* brother);
int TwoPointsCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                       GAGenome* brother);
int CyclicTwoPointsCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                             GAGenome* brother);
int BestQuadrantCrossover(const GAGenome& mother, const GAGenome& father, GAGenome* sister,
                          GAGenome* brother);
float CellDifferenceComparator(const GAGenome& a, const GAGenome& b);

// The objective (defined with the driver): minimised score of a genome.
float AssignmentObjective(GAGenome& g);
