#pragma once
// The genetic search's population, population initializer and terminators, and the cache of
// scores by decoded station set. Search-internal: includes GAlib.
#include <vector>

#include <ga/GABaseGA.h>
#include <ga/GAPopulation.h>

#include "search/ga_genome.h"

// A population of MyAlleleGenome over one site map.
class MyPopulation : public GAPopulation {
 public:
  // Replaces the genome's class-wide allele sets (from the grid) and cell index, then adds
  // `size` new genomes of the grid's width and height with the given operators (null: the
  // genome's defaults); each evaluates with AssignmentObjective.
  MyPopulation(const Rfn_SiteGrid& grid, const std::vector<int>& cell_index, int size,
               GAGenome::Initializer initializer, GAGenome::SexualCrossover crossover,
               GAGenome::Mutator mutator);
  // n clones of the genome.
  MyPopulation(const GAGenome& genome, int n) : GAPopulation(genome, static_cast<unsigned>(n)) {}
  ~MyPopulation() override = default;
  GAGenome* add(MyAlleleGenome* genome) { return GAPopulation::add(genome); }
};

// Bisects on the share of stations switched on, with trial populations of this many genomes.
inline constexpr int expert_trial_size = 15;

// Population initializer: starts every genome at the smallest share of stations on for which a
// random choice could still serve all users.
void ExpertInitializer(GAPopulation& population);
// Every genome of the trial gets expertInitialize(n); true when at least one is feasible.
bool expertTrial(GAPopulation& trial, int n);
// Share of the genomes whose last evaluation was feasible; 0 for an empty population.
double feasibleShare(const GAPopulation& population);

GABoolean MyTerminateNever(GAGeneticAlgorithm& ga);
GABoolean MyTerminateUponConvergence(GAGeneticAlgorithm& ga);
GABoolean MyTerminateUponPopConvergence(GAGeneticAlgorithm& ga);

// The objective reuses the score of a station set already evaluated in the same run (the power
// control depends on the used flags only, so the score is the same), and the run checks the
// best genome against the best assignment only when its station set changed. On by default;
// the cache is emptied whenever the problem record changes and at the start of every run.
void set_score_cache(bool on);
void clear_score_cache();
// Power controls run by the objective and the run's best-genome check since the start of the
// last run (reused scores excluded).
long objective_power_controls();
