// The genetic search's objective, population, population initializer, terminators, the
// assembly of a GAlib algorithm from the settings record and the generation loop.
#include "search/ga_driver.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include <ga/GAIncGA.h>
#include <ga/GASStateGA.h>
#include <ga/GAScaling.h>
#include <ga/GASelector.h>
#include <ga/GASimpleGA.h>
#include <ga/garandom.h>

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/format.h"
#include "kit/services.h"
#include "search/ga_score_cache.h"
#include "search/ga_search.h"
#include "search/site_map.h"

// ---- objective --------------------------------------------------------------------------------

namespace {

// A function-local static: it is built on first use, and the objective, the run and the set and
// clear functions all reach the same object through it.
Rfn_ScoreCache& cache() {
  static Rfn_ScoreCache c;
  return c;
}

}  // namespace

// Switching the cache either way also empties it, so scores stored under one setting never serve
// the other.
void set_score_cache(bool on) {
  cache().on = on;
  cache().clear();
}

void clear_score_cache() { cache().clear(); }

// Both AssignmentObjective and Rfn_GASearch::run increment this counter, each only on the paths
// that run a power control.
long objective_power_controls() { return cache().power_controls; }

// Lower is better, to match the population's LOW_IS_BEST order and the algorithm's MINIMIZE
// setting. A feasible set of 4 stations whose problem objective is 0.3 scores 4.3.
float AssignmentObjective(GAGenome& genome) {
  auto& g = static_cast<MyAlleleGenome&>(genome);
  Rfn_Assignment* problem = MyAlleleGenome::problem;
  // The infeasible score is candidateCount() + 1. With 10 candidate cells it is 11.
  const float infeasible = static_cast<float>(MyAlleleGenome::candidateCount() + 1);
  int count = 0;
  // Writes the genome's station set into problem->used. When there is no problem or no station is
  // on, the genome gets 0 active and is marked infeasible without a power control.
  if (problem != nullptr) g.activeTransmitters(problem->used, count);
  if (problem == nullptr || count <= 0) {
    g.setActiveCount(0);
    g.setFeasible(false);
    return infeasible;
  }
  Rfn_ScoreCache& c = cache();
  // The cache is bound to the current problem before any lookup, so scores kept for another
  // problem record are not reused.
  c.bind(problem);
  g.setActiveCount(count);
  if (c.on) {
    // The lookup is keyed by the decoded used flags, so different genomes with the same station
    // set share one score. A hit skips the power control and does not raise power_controls.
    if (const Rfn_ScoreCache::entry* hit = c.find(problem->used)) {
      g.setFeasible(hit->feasible);
      return hit->score;
    }
  }
  // used_count is written only on the miss path, right before the power control that reads the
  // problem.
  problem->used_count = count;
  Rfn_LinkData& store = *problem->store();
  // The power control works on the problem record itself. Its result alone decides feasibility and
  // whether the score is count plus objective or the infeasible value.
  const bool ok = store.assign_power(*problem, store.validate);
  ++c.power_controls;
  g.setFeasible(ok);
  const float score = ok ? static_cast<float>(count + problem->objective()) : infeasible;
  if (c.on) c.store({score, ok});
  return score;
}

// ---- population -------------------------------------------------------------------------------

MyPopulation::MyPopulation(const Rfn_SiteGrid& grid, const std::vector<int>& cell_index, int size,
                           GAGenome::Initializer initializer, GAGenome::SexualCrossover crossover,
                           GAGenome::Mutator mutator) {
  // The allele sets and cell index are static, so building any population replaces them for every
  // existing genome as well.
  MyAlleleGenome::alleleSets = MyAlleleSetArray(grid);
  MyAlleleGenome::cellIndex = cell_index;
  for (int i = 0; i < size; ++i)
    add(new MyAlleleGenome(static_cast<unsigned>(grid.columns), static_cast<unsigned>(grid.rows),
                           initializer, crossover, mutator, nullptr, nullptr));
}

// This reads the feasible flag left by each genome's last evaluation. A genome reset since then
// counts as infeasible.
double feasibleShare(const GAPopulation& population) {
  if (population.size() == 0) return 0.0;
  int feasible = 0;
  for (int i = 0; i < population.size(); ++i)
    if (static_cast<const MyAlleleGenome&>(population.individual(i)).feasible()) ++feasible;
  return static_cast<double>(feasible) / population.size();
}

// evaluate(gaTrue) forces a fresh score for every trial genome, whatever its evaluated flag says.
bool expertTrial(GAPopulation& trial, int n) {
  for (int i = trial.size() - 1; i >= 0; --i)
    static_cast<MyAlleleGenome&>(trial.individual(i)).expertInitialize(n);
  trial.evaluate(gaTrue);
  return feasibleShare(trial) > 0.0;
}

// Bisects f, the share of candidates switched on, over [0, 1], and f stays the midpoint of [lo,
// hi]. With n = 20, the first trial uses k = 10. If any genome is feasible, hi becomes 0.5 and f
// becomes 0.25; otherwise lo becomes 0.5 and f becomes 0.75. The loop stops once half the interval
// covers less than one station.
void ExpertInitializer(GAPopulation& population) {
  const int n = MyAlleleGenome::candidateCount();
  double f = 0.5, lo = 0.0, hi = 1.0;
  // The trial clones individual(0), so the population must not be empty.
  auto trial = std::make_unique<MyPopulation>(population.individual(0), expert_trial_size);
  while ((hi - lo) / 2.0 * n >= 1.0) {
    const int k = static_cast<int>(n * f);
    const bool feasible = expertTrial(*trial, k);
    if (feasible)
      hi = f;
    else
      lo = f;
    f = feasible ? f - (hi - lo) / 2.0 : f + (hi - lo) / 2.0;
    // Each step gets a fresh set of clones, so earlier trials' genes do not carry over.
    trial = std::make_unique<MyPopulation>(population.individual(0), expert_trial_size);
  }
  trial.reset();
  // Every genome of the real population starts from the final share, truncated. For example, 20 x
  // 0.34375 gives 6.
  for (int i = population.size() - 1; i >= 0; --i)
    static_cast<MyAlleleGenome&>(population.individual(i)).expertInitialize(static_cast<int>(n * f));
}

// ---- terminators ------------------------------------------------------------------------------

GABoolean MyTerminateNever(GAGeneticAlgorithm&) { return gaFalse; }

// With c at 0 the algorithm keeps running and no division happens. Otherwise it stops once c <= 1
// / pConvergence. For example, with pConvergence 0.99 it stops at any c up to about 1.0101.
GABoolean MyTerminateUponConvergence(GAGeneticAlgorithm& ga) {
  const float c = ga.statistics().convergence();
  if (c == 0.0f) return gaFalse;
  return ga.pConvergence() <= 1.0f / c ? gaTrue : gaFalse;
}

// A best score of 0 ends the run at once. Otherwise it stops when min / max reaches pConvergence.
// For example, min 9.6 and max 10 give 0.96, which ends the run at a pConvergence of 0.95.
GABoolean MyTerminateUponPopConvergence(GAGeneticAlgorithm& ga) {
  const float max = ga.statistics().current(GAStatistics::Maximum);
  const float min = ga.statistics().current(GAStatistics::Minimum);
  if (max == 0.0f) return gaTrue;
  return ga.pConvergence() <= min / max ? gaTrue : gaFalse;
}

// ---- building the algorithm -------------------------------------------------------------------

namespace {

// Setting values outside 0..5 give null. The genome's constructor then substitutes
// OnePointCrossover, and mutator_of's null becomes FlipMutator in the same way.
GAGenome::SexualCrossover crossover_of(int kind) {
  switch (kind) {
    case 0: return UniformCrossover;
    case 1: return OnePointCrossover;
    case 2: return EvenOddCrossover;
    case 3: return TwoPointsCrossover;
    case 4: return BestQuadrantCrossover;
    case 5: return CyclicTwoPointsCrossover;
    default: return nullptr;
  }
}

GAGenome::Mutator mutator_of(int kind) {
  switch (kind) {
    case 0: return SwapMutator;
    case 1: return FlipMutator;
    case 2: return VariableMutator;
    default: return nullptr;
  }
}

// A seed from the clock, never 0 (GAlib reads 0 as "choose one yourself").
unsigned clock_seed() {
  // The high 32 bits are folded into the low bits before truncation, so both halves of the tick
  // count affect the seed.
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  const unsigned seed = static_cast<unsigned>(ticks ^ (ticks >> 32));
  return seed == 0 ? 1u : seed;
}

}  // namespace

// The caller owns the algorithm written to out; run deletes it. The cache is cleared first, so no
// score from an earlier run is reused.
void Rfn_GASearch::buildGA(GAGeneticAlgorithm*& out, const std::list<Rfn_Tx>& candidates) {
  clear_score_cache();
  Rfn_SiteMap site_map(candidates, nullptr);
  site_map.build(false);

  // Each genome's initializer ends up UniformInitializer either way, because the genome's
  // constructor replaces null with it. Setting 1 also installs ExpertInitializer for the whole
  // population.
  GAGenome::Initializer genome_initializer = initializer == 0 ? UniformInitializer : nullptr;
  auto population = std::make_unique<MyPopulation>(site_map.grid(), site_map.cell_index(),
                                                   population_size, genome_initializer,
                                                   crossover_of(crossover), mutator_of(mutator));
  // This pairs with minimaxi(MINIMIZE) below, since AssignmentObjective returns lower scores for
  // better genomes.
  population->order(GAPopulation::LOW_IS_BEST);
  if (initializer == 1) population->initializer(ExpertInitializer);

  GAGeneticAlgorithm* ga = nullptr;
  // kind 1 builds a simple GA and kind 2 an incremental GA; every other value builds a
  // steady-state GA.
  if (kind == 1) {
    auto* simple = new GASimpleGA(*population);
    simple->elitist(elitism ? gaTrue : gaFalse);
    ga = simple;
  } else if (kind == 2) {
    auto* incremental = new GAIncrementalGA(*population);
    incremental->nOffspring(static_cast<unsigned>(offspring));
    static const GAIncrementalGA::ReplacementScheme schemes[] = {
        GAIncrementalGA::WORST, GAIncrementalGA::RANDOM, GAIncrementalGA::PARENT,
        GAIncrementalGA::BEST};
    // Values outside 0..3 leave GAlib's default replacement scheme in place.
    if (incremental_replacement >= 0 && incremental_replacement <= 3)
      incremental->replacement(schemes[incremental_replacement], nullptr);
    ga = incremental;
  } else {
    auto* steady = new GASteadyStateGA(*population);
    // Setting 0 replaces a fixed number of genomes per generation; any other value replaces a
    // percentage.
    if (steady_state_replacement == 0)
      steady->nReplacement(static_cast<unsigned>(replacement_number));
    else
      steady->pReplacement(replacement_percentage);
    ga = steady;
  }

  ga->set(gaNpMutation, static_cast<double>(mutation_probability));
  ga->set(gaNpCrossover, static_cast<double>(crossover_probability));
  ga->scoreFilename(score_file.c_str());
  // Scores are recorded every generation. With statistics off, a flush frequency of 0 leaves the
  // score file unwritten.
  ga->set(gaNscoreFrequency, 1);
  if (statistics) {
    ga->flushFrequency(static_cast<unsigned>(flush_frequency));
    ga->nBestGenomes(static_cast<unsigned>(best_genomes));
    ga->set(gaNselectScores, static_cast<int>(GAStatistics::AllScores));
    if (diversity) ga->set(gaNrecordDiversity, 1);
  } else {
    ga->flushFrequency(0);
  }

  switch (scaling) {
    case 0: ga->scaling(GANoScaling()); break;
    case 1: ga->scaling(GALinearScaling(1.2f)); break;
    case 2: ga->scaling(GASigmaTruncationScaling(2.0f)); break;
    case 3: ga->scaling(GAPowerLawScaling(1.0005f)); break;
    // Sharing uses CellDifferenceComparator as its distance between genomes.
    case 4: ga->scaling(GASharing(CellDifferenceComparator, 1.0f, 1.0f)); break;
    default: break;
  }
  switch (selection) {
    case 0: ga->selector(GARankSelector()); break;
    case 1: ga->selector(GARouletteWheelSelector()); break;
    case 2: ga->selector(GATournamentSelector()); break;
    case 3: ga->selector(GADSSelector()); break;
    case 4: ga->selector(GASRSSelector()); break;
    case 5: ga->selector(GAUniformSelector()); break;
    default: break;
  }
  switch (termination) {
    case 0:
      ga->set(gaNnGenerations, generations);
      ga->terminator(GAGeneticAlgorithm::TerminateUponGeneration);
      break;
    case 1:
      ga->set(gaNpConvergence, static_cast<double>(convergence));
      // Convergence is measured over generations_to_convergence + 1 generations.
      ga->nConvergence(static_cast<unsigned>(generations_to_convergence + 1));
      ga->terminator(MyTerminateUponConvergence);
      break;
    case 2:
      ga->set(gaNpConvergence, static_cast<double>(convergence));
      ga->terminator(MyTerminateUponPopConvergence);
      break;
    default:
      ga->terminator(MyTerminateNever);
      break;
  }
  ga->minimaxi(GAGeneticAlgorithm::MINIMIZE);

  // The generator is seeded at every run: from the clock, or from the fixed seed tests set.
  const unsigned run_seed = seed != 0 ? seed : clock_seed();
  // The library's generator and the algorithm get the same seed, so a fixed seed repeats a run
  // exactly.
  GAResetRNG(run_seed);
  ga->initialize(run_seed);
  out = ga;
}

// ---- the run ----------------------------------------------------------------------------------

int Rfn_GASearch::run(Rfn_Assignment& problem, const std::list<Rfn_Tx>& candidates, int try_number,
                      Rfn_Assignment& best) {
  // A single candidate gives a map of one cell without allele sets: nothing to search.
  if (candidates.size() < 2) return 2;
  // The loop ends only through the terminator, which returns 2, or a stop request, which returns
  // 4.
  kit::services& ui = kit::user_services();
  // The static problem pointer must be set before buildGA, because genomes evaluated from here on
  // read it. It is cleared after the loop.
  MyAlleleGenome::problem = &problem;
  GAGeneticAlgorithm* ga = nullptr;
  buildGA(ga, candidates);
  Rfn_LinkData& store = *problem.store();
  std::vector<int> last_checked;  // station set of the last best genome checked
  int result = 0;
  for (int gen = 0;;) {
    // gen > 0 makes sure at least one step runs before the terminator is consulted.
    if (gen > 0 && ga->done()) {
      result = 2;
      break;
    }
    if (ui.stop_requested()) {
      result = 4;
      break;
    }
    ga->step();
    ++gen;
    const auto& b = static_cast<const MyAlleleGenome&>(ga->statistics().bestIndividual(0));
    int count = 0;
    // This overwrites problem.used with the best genome's station set, and the power control below
    // reads that set.
    b.activeTransmitters(problem.used, count);
    if (count <= 0) continue;
    problem.used_count = count;
    // A set with more stations than the best assignment is skipped without a power control.
    if (count > best.used_count) continue;
    // The best genome of the run often stays from one generation to the next; its station set
    // was then checked against the best assignment already and cannot be better now.
    const bool checked = cache().on && problem.used == last_checked;
    if (!checked) {
      last_checked = problem.used;
      ++cache().power_controls;
    }
    // The problem record is copied into best only when the power control succeeds and better_than
    // prefers it.
    if (!checked && store.assign_power(problem, store.validate) && problem.better_than(best, true)) {
      best = problem;
      std::cout << "power sum: " << best.total_ul_power << std::endl;
      ui.redraw();
    }
    const std::string text =
        kit::format(" Best assignment: %d Tx, %e [W] (%d generations).", best.used_count,
                    best.total_ul_power, gen);
    ui.status(try_number != 0 ? kit::format(" (%d)", try_number) + text : text);
  }
  ga->flushScores();
  delete ga;
  MyAlleleGenome::problem = nullptr;
  // Unbinding the cache drops this run's scores from use, while power_controls keeps its value.
  cache().bind(nullptr);  // the scores belong to this run; the count stays for inspection
  return result;
}
