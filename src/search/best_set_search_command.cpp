// Run > "Best-set search algorithm". Kept apart from the search's pieces because the chosen search
// reaches the genetic search's record, which the program defines with its other global objects.
#include "search/best_set_search.h"
#include "search/run_commands.h"

void best_set_search_command(Rfn_RunHost& host) {
  best_set_search(host, [&host](int nfixed, Rfn_Assignment& problem, std::list<Rfn_Tx>& candidates, int try_number) {
    return run_chosen_search(host, nfixed, problem, candidates, try_number);
  });
}
