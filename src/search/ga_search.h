#pragma once
// The genetic search's record: every setting of the search with its default. The program's one
// record, `ga_search` (app/globals.h), lives for the whole run; the searches reach it through
// Rfn_RunHost::genetic_search. Apart from the population size and the generations
// (search-parameters dialog) and the mutation probability (set by the Run commands before every
// run), no field changes after construction.
//
// This header does not include GAlib: its headers declare global templates that must not leak
// into the code that only reads the settings.
#include <list>
#include <string>

namespace kit {
class window;
}
class GAGeneticAlgorithm;
class Rfn_Assignment;
class Rfn_Tx;

// Largest population and most generations a user may ask for: the population sizes the
// genomes held at once, the generations the score statistics.
inline constexpr int max_ga_population_size = 10000;
inline constexpr int max_ga_generations = 1000000;

class Rfn_GASearch {
 public:
  int kind = 0;                       // 0 steady-state, 1 simple, 2 incremental
  float mutation_probability = 0.05f;
  int mutator = 1;                    // 0 swap, 1 flip, 2 variable
  float crossover_probability = 0.9f;
  int crossover = 4;                  // 0 uniform, 1 one-point, 2 even-odd, 3 two-points,
                                      // 4 best-quadrant, 5 cyclic two-points
  int population_size = 30;
  int initializer = 1;                // 0 uniform, 1 expert
  int termination = 0;                // 0 upon generation, 1 upon convergence,
                                      // 2 upon population convergence, other: never
  int generations = 100;
  float convergence = 0.95f;          // convergence percentage of terminations 1 and 2
  int generations_to_convergence = 1; // the convergence window is this + 1 generations
  int scaling = 1;                    // 0 none, 1 linear, 2 sigma truncation, 3 power law, 4 sharing
  int selection = 1;                  // 0 rank, 1 roulette wheel, 2 tournament, 3 deterministic
                                      // sampling, 4 stochastic remainder, 5 stochastic uniform
  bool statistics = false;            // keep score statistics and write the score file
  std::string score_file = "statistics.ga";
  int flush_frequency = 10;           // generations between writes of the score file
  int best_genomes = 1;               // best genomes the statistics keep
  bool diversity = false;             // record the population diversity
  int offspring = 2;                  // children per step of the incremental algorithm
  int incremental_replacement = 0;    // 0 worst, 1 random, 2 parent, 3 best
  bool elitism = true;                // the simple algorithm keeps its best individual
  int steady_state_replacement = 1;   // 0 by number, other: by percentage
  int replacement_number = 10;
  float replacement_percentage = 0.1f;
  kit::window* output_window = nullptr;  // configuration printout; no command sets it
  // Seed of GAlib's generator for every run; 0 seeds it from the clock at every run. Tests set
  // a fixed value so that runs repeat.
  unsigned seed = 0;

  Rfn_GASearch() = default;
  ~Rfn_GASearch();
  Rfn_GASearch(const Rfn_GASearch&) = delete;
  Rfn_GASearch& operator=(const Rfn_GASearch&) = delete;

  // Runs the genetic search on the candidates. `problem` is the record every evaluation writes
  // into (on the link data set up for the candidates); `best` is the best assignment so far (the
  // controller's), replaced by every better one found. The stop prompt is polled once per
  // generation, before the step. Returns 2 when the terminator ended the run (or with fewer
  // than two candidates, where there is nothing to search), 4 when the user stopped it. A try
  // number other than 0 prefixes the status text with it.
  int run(Rfn_Assignment& problem, const std::list<Rfn_Tx>& candidates, int try_number,
          Rfn_Assignment& best);
  // Builds the site map, the population and the algorithm from the settings, seeds GAlib's
  // generator and initialises the algorithm (population initializer and first evaluation). The
  // caller deletes `out`.
  void buildGA(GAGeneticAlgorithm*& out, const std::list<Rfn_Tx>& candidates);
};
