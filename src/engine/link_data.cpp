/*
 * Builds and holds the planner's link data: the gain matrix G between stations and users, the
 * ratios ul_target / G, and per-user and per-station vectors of targets, noise, limits and
 * orthogonality. setup runs fill and turns an out-of-memory failure into a cleared store. fill
 * copies the scalar parameters and the station and user limits, then compute derives the targets,
 * the gain rows with their ratios, and the noise, in that order. Rfn_DenseMatrix owns its block
 * and can hold a standby block that reserve acquires early and a later reshape takes over.
 */
#include "engine/link_data.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>

#include "kit/fatal.h"
#include "kit/format.h"
#include "kit/memory.h"
#include "kit/services.h"
#include "kit/worker_team.h"
#include "propagation/simple_models.h"
#include "maps/terrain.h"
#include "propagation/xia_bertoni.h"

// Unlike reshape, zeroes every element of the new shape; for example, a 3 x 4 shape clears 12
// doubles whatever the block held before.
void Rfn_DenseMatrix::resize(int rows, int columns) {
  reshape(rows, columns);
  std::fill(data_.get(), data_.get() + static_cast<size_t>(rows_) * columns_, 0.0);
}

// Changes the shape without clearing, and negative sizes become 0. The current block stays when it
// is large enough; otherwise the reserved block is used if it fits, or a fresh block of at least
// one element is allocated.
void Rfn_DenseMatrix::reshape(int rows, int columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  const size_t need = static_cast<size_t>(rows_) * columns_;
  if (need <= capacity_ && data_) {
    // The current block suffices, so a standby block would only hold memory.
    drop_reserved();  // not needed after all
  } else {
    // Freeing first keeps the peak use at one block rather than two.
    data_.reset();  // the old block goes before the new one comes
    if (reserved_ && need <= reserved_capacity_) {
      data_ = std::move(reserved_);
      capacity_ = reserved_capacity_;
      reserved_capacity_ = 0;
    } else {
      drop_reserved();
      data_.reset(new double[std::max<size_t>(need, 1)]);
      capacity_ = std::max<size_t>(need, 1);
    }
  }
}

// Allocates a standby block of at least one element, freeing any earlier one; the next reshape
// that fits in it takes it over.
void Rfn_DenseMatrix::reserve(size_t elements) {
  if (holds(elements)) return;
  drop_reserved();
  reserved_.reset(new double[std::max<size_t>(elements, 1)]);
  reserved_capacity_ = std::max<size_t>(elements, 1);
}

// Frees both blocks and returns to an empty 0 x 0 shape.
void Rfn_DenseMatrix::release() {
  rows_ = 0;
  columns_ = 0;
  capacity_ = 0;
  data_.reset();
  drop_reserved();
}

void Rfn_DenseMatrix::drop_reserved() {
  reserved_.reset();
  reserved_capacity_ = 0;
}

// For each user column, picks the row of largest gain; the strict > keeps the lowest row on ties,
// so gains 2, 5, 5 in rows 0..2 choose row 1. Only the first min(columns, serving size) entries
// are written, and with no rows every entry becomes -1.
void best_server_by_gain(const Rfn_DenseMatrix& G, std::vector<int>& serving) {
  const int n = std::min<int>(G.columns(), static_cast<int>(serving.size()));
  if (G.rows() == 0) {
    std::fill(serving.begin(), serving.end(), -1);
    return;
  }
  // Row by row of G (each user still meets the rows in ascending order): the matrix is read
  // in memory order.
  std::vector<double> best_gain(G.row(0), G.row(0) + n);
  // Row 0 is every user's starting best, so the scan begins at row 1.
  std::fill(serving.begin(), serving.begin() + n, 0);
  for (int i = 1; i < G.rows(); ++i) {
    const double* g = G.row(i);
    for (int j = 0; j < n; ++j) {
      if (g[j] > best_gain[j]) {
        best_gain[j] = g[j];
        serving[j] = i;
      }
    }
  }
}

// Swapping with an empty vector gives back its capacity, which clear() on the vector would keep.
void Rfn_LinkData::clear() {
  gain.release();
  ul_over_gain.release();
  for (std::vector<double>* v : {&ul_target, &dl_target, &rx_noise, &rx_max_power, &rx_activity,
                                 &tx_noise, &tx_max_power, &tx_pilot_power,
                                 &tx_max_channel_power, &tx_orthogonality})
    std::vector<double>().swap(*v);
  tx_count = 0;
  rx_count = 0;
  validate = false;
  tolerance = default_tolerance();
  rx_max_power_sum = 0.0;
  max_iterations = 0;
}

// Unlike size_store, which only reshapes, this also zeroes both matrices.
void Rfn_LinkData::allocate(int nTx, int nRx) {
  size_store(nTx, nRx);
  gain.resize(tx_count, rx_count);
  ul_over_gain.resize(tx_count, rx_count);
}

// Recomputes every ratio from the current gains and targets; for example, a target of 1e-3 over a
// gain of 1e-9 gives 1e6.
void Rfn_LinkData::prepare_ratios() {
  if (ul_over_gain.rows() != tx_count || ul_over_gain.columns() != rx_count)
    ul_over_gain.resize(tx_count, rx_count);
  for (int i = 0; i < tx_count; ++i) {
    const double* g = gain.row(i);
    double* u = ul_over_gain.row(i);
    for (int j = 0; j < rx_count; ++j) u[j] = ul_target[j] / g[j];
  }
}

// The vectors are zeroed for the new counts, but the matrices are only reshaped, because
// fill_gain_rows writes every element of each row.
void Rfn_LinkData::size_store(int nTx, int nRx) {
  tx_count = std::max(nTx, 0);
  rx_count = std::max(nRx, 0);
  gain.reshape(tx_count, rx_count);
  ul_over_gain.reshape(tx_count, rx_count);
  for (std::vector<double>* v : {&ul_target, &dl_target, &rx_noise, &rx_max_power, &rx_activity})
    v->assign(rx_count, 0.0);
  for (std::vector<double>* v :
       {&tx_noise, &tx_max_power, &tx_pilot_power, &tx_max_channel_power, &tx_orthogonality})
    v->assign(tx_count, 0.0);
}

// Counts two tx x rx matrices and five vectors per station and per user; for example, 10 stations
// and 1000 users need 2*8*10000 + 5*8*1010 = 200400 bytes.
std::uint64_t Rfn_LinkData::bytes_needed(int nTx, int nRx) {
  const auto tx = static_cast<std::uint64_t>(std::max(nTx, 0));
  const auto rx = static_cast<std::uint64_t>(std::max(nRx, 0));
  return 2 * sizeof(double) * tx * rx + 5 * sizeof(double) * (tx + rx);
}

std::string Rfn_LinkData::memory_refusal(int nTx, int nRx) {
  // The figures explain a refusal only when the need exceeds what is available; an allocation
  // that failed although they fit is told without them.
  if (bytes_needed(nTx, nRx) <= kit::available_memory()) return kit::out_of_memory_text;
  return kit::format("Not enough memory for %d base stations and %d mobile users: %llu MB needed, %llu MB available.",
                     nTx, nRx, static_cast<unsigned long long>(kit::megabytes_rounded_up(bytes_needed(nTx, nRx))),
                     static_cast<unsigned long long>(kit::megabytes_rounded_down(kit::available_memory())));
}

// Returns true at once when both current blocks already hold the links. It returns false without
// allocating when the estimate, which includes the vectors, exceeds the available memory.
bool Rfn_LinkData::reserve(int nTx, int nRx) {
  const size_t links = static_cast<size_t>(std::max(nTx, 0)) * static_cast<size_t>(std::max(nRx, 0));
  if (gain.holds(links) && ul_over_gain.holds(links)) return true;
  if (bytes_needed(nTx, nRx) > kit::available_memory()) return false;
  try {
    gain.reserve(links);
    ul_over_gain.reserve(links);
  } catch (const std::bad_alloc&) {
    // What was reserved goes with the rest: the memory is too tight for the set-up.
    gain.drop_reserved();
    ul_over_gain.drop_reserved();
    return false;
  }
  return true;
}

// Any bad_alloc in fill, including one rethrown from a gain worker, clears the store, so a failed
// setup leaves no half-filled data.
bool Rfn_LinkData::setup(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                         const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain) {
  try {
    fill(stations, users, parameters, terrain);
  } catch (const std::bad_alloc&) {
    clear();
    return false;
  }
  return true;
}

void Rfn_LinkData::fill(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                        const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain) {
  // The state of a cleared store, keeping the matrices' memory for the new sizes.
  size_store(static_cast<int>(stations.size()), static_cast<int>(users.size()));
  rx_max_power_sum = 0.0;
  validate = parameters.validate_downlink;
  tolerance = parameters.tolerance;
  // A negative value would wrap to a huge unsigned count, so it becomes 0.
  max_iterations = parameters.max_iterations < 0 ? 0u : static_cast<unsigned>(parameters.max_iterations);
  set_variant(parameters.power_control_variant);
  // Stations and users are indexed by their position in the lists.
  int i = 0;
  for (const Rfn_Tx& tx : stations) {
    tx_max_power[i] = tx.max_power;
    tx_pilot_power[i] = tx.pilot_power;
    tx_max_channel_power[i] = tx.max_channel_power;
    tx_orthogonality[i] = tx.orthogonality;
    ++i;
  }
  int j = 0;
  for (const Rfn_Rx& rx : users) {
    rx_max_power[j] = rx.max_power;
    rx_max_power_sum += rx.max_power;
    rx_activity[j] = rx.activity;
    ++j;
  }
  compute(stations, users, parameters, terrain);
}

void Rfn_LinkData::compute(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                           const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain) {
  // The targets first: each thread derives the ratios of a row of G as soon as it has it.
  compute_targets(stations, users, 1.0 / (parameters.bandwidth * 1e6));
  compute_gain_rows(stations, users, parameters, terrain, true);
  compute_noise(stations, users, parameters.temperature, parameters.bandwidth * 1e6);
}

namespace {

// Whether the users' numbers cover every column 0..columns-1 (each user writes its own column).
bool numbers_cover_columns(const std::vector<const Rfn_Rx*>& users, int columns) {
  // Duplicate and out-of-range numbers are not counted; for example, numbers 0, 1, 1 over 3
  // columns cover only 2.
  std::vector<char> seen(static_cast<size_t>(columns), 0);
  int covered = 0;
  for (const Rfn_Rx* rx : users) {
    if (rx->number < 0 || rx->number >= columns || seen[rx->number]) continue;
    seen[rx->number] = 1;
    ++covered;
  }
  return covered == columns;
}

}  // namespace

// Fills one row of G per station, putting the model's gain for each user at the column given by
// its number. With one thread, a single model serves every row. Otherwise each worker has its own
// model and takes rows from an atomic counter. row_filled runs on the thread that filled the row,
// and row_done runs on the calling thread in ascending row order.
void fill_gain_rows(Rfn_DenseMatrix& G, const std::vector<const Rfn_Tx*>& stations,
                    const std::vector<const Rfn_Rx*>& users,
                    const std::function<std::unique_ptr<Rfn_PathLoss>()>& make_model,
                    const std::function<Rfn_Tx(const Rfn_Tx&)>& place_station, unsigned threads,
                    const std::function<void(int)>& row_done,
                    const std::function<void(int)>& row_filled) {
  const int nTx = static_cast<int>(stations.size());
  const int nRx = G.columns();
  const bool every_column = numbers_cover_columns(users, nRx);
  auto fill_row = [&](Rfn_PathLoss& model, int i) {
    // The station is placed once per row, so place_station can return a located copy and leave the
    // list untouched.
    const Rfn_Tx tx = place_station(*stations[i]);
    double* row = G.row(i);
    // A column with no user would keep whatever a reshape left there, so the row is zeroed first.
    if (!every_column) std::fill(row, row + nRx, 0.0);
    for (const Rfn_Rx* rx : users) {
      // A user numbered outside the list has no column.
      if (rx->number < 0 || rx->number >= nRx) continue;
      row[rx->number] = model.gain(tx, *rx);
    }
    if (row_filled) row_filled(i);
  };
  // There are never more threads than stations, and never more than one when there are no
  // stations.
  threads = std::min<unsigned>(kit::worker_count(threads), static_cast<unsigned>(std::max(nTx, 1)));
  if (threads <= 1) {
    std::unique_ptr<Rfn_PathLoss> model = make_model();
    for (int i = 0; i < nTx; ++i) {
      fill_row(*model, i);
      if (row_done) row_done(i);
    }
    return;
  }
  // The models are made and destroyed on the calling thread: a model may hold a counted
  // reference to the terrain.
  std::vector<std::unique_ptr<Rfn_PathLoss>> models;
  for (unsigned t = 0; t < threads; ++t) models.push_back(make_model());
  std::atomic<int> next{0};
  // Each flag is stored with release after its row is written; the reporter loads it with acquire,
  // so row_done sees the finished row.
  std::vector<std::atomic<bool>> done(static_cast<size_t>(nTx));
  std::atomic<bool> out_of_memory{false};
  auto member = [&](unsigned t) {
    Rfn_PathLoss& model = *models[t];
    try {
      // Each fetch_add hands out one row, and a worker stops once the counter reaches nTx.
      for (int i = next.fetch_add(1); i < nTx; i = next.fetch_add(1)) {
        fill_row(model, i);
        done[i].store(true, std::memory_order_release);
      }
    } catch (const std::bad_alloc&) {
      // The matrix cannot be completed: the other members take no further rows.
      out_of_memory.store(true);
      // Every later fetch_add now returns nTx or more, so the other workers stop after their
      // current row.
      next.store(nTx);
    }
  };
  kit::worker_team& team = kit::shared_worker_team();
  bool ok;
  if (row_done) {
    // The calling thread reports the finished stations in order as the prefix of finished rows
    // grows.
    int reported = 0;
    auto report = [&] {
      // Only the contiguous prefix of finished rows is reported, so row 3 finishing before row 2
      // still gets reported after it.
      for (; reported < nTx && done[reported].load(std::memory_order_acquire); ++reported) row_done(reported);
    };
    ok = team.run_watched(threads, member, report);
  } else {
    ok = team.run(threads, member);
  }
  // The memory failure is rethrown on the calling thread for setup to catch; a false result from
  // the team is fatal.
  if (out_of_memory.load()) throw std::bad_alloc();
  if (!ok) kit::fatal_error("a gain-matrix worker failed");
}

void Rfn_LinkData::compute_gains(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                                 const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain) {
  // Only the gains change here, so the ratios may not match them until prepare_ratios runs.
  compute_gain_rows(stations, users, parameters, terrain, false);
}

void Rfn_LinkData::compute_gain_rows(const std::list<Rfn_Tx>& stations,
                                     const std::list<Rfn_Rx>& users,
                                     const Rfn_PlannerParameters& parameters, Rfn_Terrain* terrain,
                                     bool with_ratios) {
  const int nTx = static_cast<int>(stations.size());
  const int nRx = static_cast<int>(users.size());
  if (gain.rows() != nTx || gain.columns() != nRx) gain.reshape(nTx, nRx);
  if (with_ratios && (ul_over_gain.rows() != nTx || ul_over_gain.columns() != nRx))
    ul_over_gain.reshape(nTx, nRx);
  // ul_j / G(i, j) of a finished row.
  std::function<void(int)> ratios;
  if (with_ratios)
    ratios = [this, nRx](int i) {
      const double* g = gain.row(i);
      const double* ul = ul_target.data();
      double* u = ul_over_gain.row(i);
      for (int j = 0; j < nRx; ++j) u[j] = ul[j] / g[j];
    };
  std::vector<const Rfn_Tx*> tx_list;
  tx_list.reserve(nTx);
  for (const Rfn_Tx& tx : stations) tx_list.push_back(&tx);
  std::vector<const Rfn_Rx*> rx_list;
  rx_list.reserve(nRx);
  for (const Rfn_Rx& rx : users) rx_list.push_back(&rx);

  auto as_is = [](const Rfn_Tx& tx) { return tx; };
  // Without a terrain a link costs tens of nanoseconds: small matrices are not worth starting
  // threads for.
  const unsigned light_threads =
      worker_threads == 0 && static_cast<double>(nTx) * nRx < 100000.0 ? 1u : worker_threads;
  const Rfn_PlannerParameters& p = parameters;
  // Mode 1 builds the Xia-Bertoni model, mode 2 builds Rfn_Wang, and any other value builds
  // Rfn_Motorola.
  if (p.propagation_model == 1) {
    const Rfn_XiaBertoniParameters xb = xia_bertoni_parameters(p);
    auto make = [&]() -> std::unique_ptr<Rfn_PathLoss> { return make_xia_bertoni(terrain, xb); };
    if (!terrain) {
      fill_gain_rows(gain, tx_list, rx_list, make, as_is, light_threads, nullptr, ratios);
      return;
    }
    // Over a terrain every station is located on its grid (a copy: the list stays as it was);
    // the users' cells are set already. Each gain is independent of the others, so the users
    // are taken in list order.
    auto on_grid = [terrain](const Rfn_Tx& tx) {
      Rfn_Tx copy = tx;
      copy.locate(terrain->grid());
      return copy;
    };
    auto progress = [nTx](int i) {
      kit::user_services().status(" Computing pathloss: " + kit::format("%d of %d done.", i + 1, nTx));
    };
    // Over a terrain, worker_threads is passed without the small-matrix shortcut, and the status
    // line counts the stations finished in order.
    fill_gain_rows(gain, tx_list, rx_list, make, on_grid, worker_threads, progress, ratios);
  } else if (p.propagation_model == 2) {
    auto make = [&]() -> std::unique_ptr<Rfn_PathLoss> {
      return std::make_unique<Rfn_Wang>(p.wang_parameter_1, p.wang_parameter_2, p.wang_parameter_3);
    };
    fill_gain_rows(gain, tx_list, rx_list, make, as_is, light_threads, nullptr, ratios);
  } else {
    auto make = [&]() -> std::unique_ptr<Rfn_PathLoss> {
      return std::make_unique<Rfn_Motorola>(p.simple_pathloss_constant, p.simple_pathloss_factor);
    };
    fill_gain_rows(gain, tx_list, rx_list, make, as_is, light_threads, nullptr, ratios);
  }
}

void Rfn_LinkData::compute_targets(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                                   double x) {
  const int nTx = static_cast<int>(stations.size());
  const int nRx = static_cast<int>(users.size());
  ul_target.assign(nRx, 0.0);
  dl_target.assign(nRx, 0.0);
  int j = 0;
  for (const Rfn_Rx& rx : users) {
    ul_target[j] = rx.ul_target(x);
    dl_target[j] = rx.dl_target(x);
    ++j;
  }
  // Copied from the same station fields that fill reads, so this step alone also sets the
  // orthogonality.
  tx_orthogonality.resize(nTx);
  int i = 0;
  for (const Rfn_Tx& tx : stations) tx_orthogonality[i++] = tx.orthogonality;
}

void Rfn_LinkData::compute_noise(const std::list<Rfn_Tx>& stations, const std::list<Rfn_Rx>& users,
                                 double temperature, double bandwidth) {
  // Sized from the lists rather than from rx_count and tx_count.
  rx_noise.assign(users.size(), 0.0);
  tx_noise.assign(stations.size(), 0.0);
  size_t j = 0;
  for (const Rfn_Rx& rx : users) rx_noise[j++] = rx.thermal_noise(temperature, bandwidth);
  size_t i = 0;
  for (const Rfn_Tx& tx : stations) tx_noise[i++] = tx.thermal_noise(temperature, bandwidth);
}

// The entries are rows of G, or -1 for every entry when there are no rows.
void Rfn_LinkData::best_server(std::vector<int>& serving) const { best_server_by_gain(gain, serving); }
