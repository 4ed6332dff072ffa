#pragma once
// The link-data store: everything the up-link power control and the down-link check need about a
// set of candidate base stations and the current mobile users. Stations are indexed by their
// position i in the candidate list, users by their number j (= list position).
//
// The program has one store, the controller's `link_data_store` (app/globals.h); tests build
// stores of their own. The store is single-threaded mutable state: a set-up
// invalidates every assignment record computed from the previous one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "network/planner_parameters.h"
#include "engine/downlink.h"
#include "engine/power_control.h"
#include "network/station.h"
#include "propagation/pathloss.h"

class Rfn_Terrain;
class Rfn_Assignment;

// Dense row-major matrix of doubles in one contiguous block.
class Rfn_DenseMatrix {
 public:
  // rows x columns, every element 0.
  void resize(int rows, int columns);
  // rows x columns with unspecified elements, for a caller that writes every element: the block
  // is kept when it is large enough, otherwise replaced by one that is not filled (the reserved
  // one when it is large enough), so that its memory is first touched by the threads that write
  // the rows.
  void reshape(int rows, int columns);
  // Makes sure a later reshape to `elements` needs no allocation, without touching the block in
  // use: a block that must grow is allocated beside it (std::bad_alloc when that fails).
  void reserve(size_t elements);
  void drop_reserved();
  // Whether a reshape to `elements` needs no allocation.
  bool holds(size_t elements) const {
    return (data_ && elements <= capacity_) || (reserved_ && elements <= reserved_capacity_);
  }
  void release();
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  double& operator()(int r, int c) { return data_[static_cast<size_t>(r) * columns_ + c]; }
  double operator()(int r, int c) const { return data_[static_cast<size_t>(r) * columns_ + c]; }
  double* row(int r) { return data_.get() + static_cast<size_t>(r) * columns_; }
  const double* row(int r) const { return data_.get() + static_cast<size_t>(r) * columns_; }
  bool empty() const { return rows_ == 0 || columns_ == 0; }

 private:
  int rows_ = 0;
  int columns_ = 0;
  size_t capacity_ = 0;  // elements in the block
  std::unique_ptr<double[]> data_;
  size_t reserved_capacity_ = 0;  // elements in the reserved block
  std::unique_ptr<double[]> reserved_;
};

// Start assignment over all rows of G: per user column the row of largest gain, ties to the
// lowest row; -1 when G has no rows.
void best_server_by_gain(const Rfn_DenseMatrix& G, std::vector<int>& serving);

// Fills rows of G, one station per task, shared among `threads` members of the worker team (0:
// one per core). Each member evaluates its own model instance: a model keeps working values of
// its computation.
// `row_filled` runs on the thread that filled row i, right after it (while the row is in its
// cache); `row_done` runs on the calling thread once per finished station, in station order,
// as the finished rows come in (the rows after them still being computed).
// The rows need not be initialised: a column no user is numbered for is set to 0.
// A member that runs out of memory makes the call throw std::bad_alloc on the calling thread once
// every member has finished (the rows are then incomplete); any other failure of a member ends
// the program.
void fill_gain_rows(Rfn_DenseMatrix& G, const std::vector<const Rfn_Tx*>& stations,
                    const std::vector<const Rfn_Rx*>& users,
                    const std::function<std::unique_ptr<Rfn_PathLoss>()>& make_model,
                    const std::function<Rfn_Tx(const Rfn_Tx&)>& place_station, unsigned threads,
                    const std::function<void(int)>& row_done,
                    const std::function<void(int)>& row_filled);

class Rfn_LinkData {
 public:
  // Tolerance of a fresh or cleared store: 0.03 dB as a linear ratio.
  static double default_tolerance() { return std::pow(10.0, 0.03 / 10.0); }

  // Bytes the store takes for nTx stations and nRx users: G and ul/G, 16 bytes per link, and the
  // ten vectors, 40 bytes per station and per user.
  static std::uint64_t bytes_needed(int tx_count, int rx_count);
  // "Not enough memory for N base stations and M mobile users: X MB needed, Y MB available." with
  // the need of the store and kit::available_memory(); "Not enough memory for this command." when
  // the need does not exceed the available memory (an allocation failed all the same).
  static std::string memory_refusal(int tx_count, int rx_count);

  Rfn_LinkData() = default;
  Rfn_LinkData(const Rfn_LinkData&) = delete;
  Rfn_LinkData& operator=(const Rfn_LinkData&) = delete;

  // Makes room for the matrices of nTx stations and nRx users before a set-up, leaving the data
  // in use as they are (an assignment on them stays valid): true when the memory is kept from
  // the last set-up or was allocated beside it. False, with nothing allocated, when the need
  // (bytes_needed) exceeds kit::available_memory() or an allocation fails.
  bool reserve(int tx_count, int rx_count);
  // Rebuilds the store for the candidate stations and the users with the planner's settings:
  // clear, sizes, settings, station and user values, then the targets, the gain matrix with the
  // ratios ul_j / G(i, j) and the noise. The matrices' memory is kept from the previous set-up
  // (or the reservation) when it is large enough, and not filled before the rows are computed.
  // `terrain` may be null. False when an allocation failed: the store is cleared then.
  bool setup(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
             const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain);
  // Releases the matrices and vectors, counts 0, validate flag false, tolerance back to 0.03 dB,
  // sum of user maximum powers 0, iteration limit 0. The power-control variant stays.
  void clear();
  void set_variant(int v) { variant = v; }

  // The three steps of the set-up after the copies, callable on their own.
  void compute(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
               const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain);
  // G by the planner's propagation model; with the Xia-Bertoni model over a terrain the status
  // line shows the progress after every station. Stations are shared among `worker_threads`
  // threads (0: one per core); the result does not depend on the thread count.
  void compute_gains(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                     const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain);
  // ul_j, dl_j with x = 1 / bandwidth [Hz], and the stations' orthogonality alpha_i.
  void compute_targets(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users, double x);
  // Thermal noise of every user and station at temperature [degrees Celsius], bandwidth [Hz].
  void compute_noise(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                     double temperature, double bandwidth);

  // Allocates G, ul/G and the vectors for nTx stations and nRx users (all zero) without
  // computing anything: for filling the store by hand.
  void allocate(int tx_count, int rx_count);
  // Derives the tables the power control reads from G and the up-link targets (ul_j / G(i, j));
  // the set-up runs it, code that fills G by hand runs it afterwards.
  void prepare_ratios();

  // Up-link power control with cell selection (variant 0..3, see power_control.h) over the
  // candidates whose used flag is 1, then the down-link check when asked. The arrays are the
  // assignment record's: serving (reduced index per user), nu (station number per reduced index,
  // filled here), used and number (per candidate). True when the powers converged within every
  // user's maximum power and the down-link check passed.
  bool assign_power(std::vector<double>& dl_user, std::vector<double>& ul_user,
                    std::vector<double>& dl_station, std::vector<int>& serving, std::vector<int>& nu,
                    const std::vector<int>& used, const std::vector<int>& number, bool validate,
                    Rfn_Statistic* statistic = nullptr);
  // The same on an assignment record's arrays.
  bool assign_power(Rfn_Assignment& record, bool validate, Rfn_Statistic* statistic = nullptr);

  // Start assignment: per user the candidate of largest gain, ties to the lowest index; -1 when
  // there is no candidate.
  void best_server(std::vector<int>& serving) const;

  // Down-link check of a converged up-link assignment (solve_downlink, downlink.h). True at once
  // unless asked and the store's validate flag is set.
  bool validate_downlink(std::vector<double>& dl_user, std::vector<double>& dl_station,
                         const std::vector<int>& serving, const std::vector<int>& used,
                         const std::vector<int>& nu, bool asked);

  // Down-link factor F(i, j) = dl_j / (alpha_i * dl_j + 1) of station i for user j, computed
  // when needed (only the serving station's is ever read).
  double downlink_factor(int i, int j) const {
    const double dl = dl_target[j];
    return dl / (tx_orthogonality[i] * dl + 1.0);
  }

  // Number of threads of the gain computation and of the power control on large problems;
  // 0 = one per core. The results do not depend on it.
  unsigned worker_threads = 0;
  // Links (used candidates x users) from which a Jacobi power control shares every iteration
  // among the worker threads: the dot products by candidates, the requirements by user ranges.
  double parallel_power_control_links = 4194304.0;

  // The store's data; valid between a set-up (or allocate) and the next clear.
  Rfn_DenseMatrix gain;             // G(i, j): linear gain, antenna gains included
  Rfn_DenseMatrix ul_over_gain;     // ul_j / G(i, j), derived by prepare_ratios
  std::vector<double> ul_target;    // 1 / bandwidth [Hz] units: Eb/N0 * R / W
  std::vector<double> dl_target;
  std::vector<double> rx_noise;      // [W]
  std::vector<double> rx_max_power;  // [W]
  std::vector<double> rx_activity;   // fraction
  std::vector<double> tx_noise;              // [W]
  std::vector<double> tx_max_power;          // [W]
  std::vector<double> tx_pilot_power;        // [W]
  std::vector<double> tx_max_channel_power;  // [W]
  std::vector<double> tx_orthogonality;      // alpha_i, fraction
  int tx_count = 0;
  int rx_count = 0;
  bool validate = false;
  double tolerance = default_tolerance();  // linear ratio
  double rx_max_power_sum = 0.0;           // [W]
  unsigned max_iterations = 0;
  int variant = 0;

 private:
  // The set-up's work; throws std::bad_alloc when an allocation fails.
  void fill(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
            const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain);
  // Counts and zeroed vectors for nTx stations and nRx users; the matrices sized without being
  // filled.
  void size_store(int tx_count, int rx_count);
  // G (and, when asked, ul/G row by row as each row of G is finished).
  void compute_gain_rows(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                         const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain,
                         bool with_ratios);
  // The iteration frame of every variant: start values, the iteration limit, one pass in Jacobi
  // or Gauss-Seidel order, the limit test and the convergence test.
  bool iterate(bool seeded, bool jacobi_order, std::vector<double>& dl_user, std::vector<double>& p,
               std::vector<double>& dl_station, std::vector<int>& serving,
               const std::vector<int>& nu, const std::vector<int>& used, bool validate_asked,
               Rfn_Statistic* statistic);
  // One iteration's new powers p (filled with the largest double) from the previous powers q_.
  void jacobi_pass(std::vector<double>& p);
  // The same pass shared among `members` members of the worker team, with the same values. A
  // member that fails ends the program: the powers would be incomplete.
  void jacobi_pass_shared(std::vector<double>& p, unsigned members);
  void gauss_seidel_pass(std::vector<double>& p);
  void start_values(bool seeded, std::vector<double>& p) const;
  bool converged_end(std::vector<double>& dl_user, std::vector<double>& dl_station,
                     std::vector<int>& serving, const std::vector<int>& used,
                     const std::vector<int>& nu, bool validate_asked, Rfn_Statistic* statistic,
                     unsigned iterations);

  // Scratch of the power control and the down-link check, reused from call to call.
  std::vector<int> used_rows_;      // candidate position of every used candidate, reduced order
  std::vector<double> q_;            // powers of the previous iteration
  std::vector<double> v_;            // Gauss-Seidel working copy
  std::vector<double> received_;     // I_k per used candidate
  std::vector<std::int64_t> best_;   // reduced index of the best candidate per user
  std::vector<double> prefix_;       // Gauss-Seidel prefix sums, m x n
  Rfn_DownlinkWork downlink_work_;
};
