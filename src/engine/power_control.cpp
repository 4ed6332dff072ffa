#include "engine/power_control.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/assignment.h"
#include "engine/link_data.h"
#include "kit/display.h"
#include "kit/fatal.h"
#include "kit/worker_team.h"

void Rfn_Statistic::add(double x) {
  count += 1.0;
  sum += x;
  sum_of_squares += x * x;
  if (x < minimum) minimum = x;
  if (x > maximum) maximum = x;
}

bool exceeds_limit(const std::vector<double>& v, const std::vector<double>& limit) {
  for (size_t i = v.size(); i-- > 0;)
    if (v[i] > limit[i]) return true;
  return false;
}

double max_power_ratio(const std::vector<double>& p, const std::vector<double>& q) {
  if (p.empty()) return 1.0;
  double largest = std::max(p[0] / q[0], q[0] / p[0]);
  for (size_t j = 1; j < p.size(); ++j) {
    const double r = std::max(p[j] / q[j], q[j] / p[j]);
    if (r > largest) largest = r;
  }
  return largest;
}

namespace {

// Users per block of the requirement pass: four arrays of this many entries fit the first-level
// cache together.
constexpr int select_block = 1024;

// Whether max_power_ratio(p, q) < tolerance, deciding as soon as one ratio reaches the
// tolerance (most iterations end that way).
bool ratio_below(const std::vector<double>& p, const std::vector<double>& q, double tolerance) {
  if (p.empty()) return 1.0 < tolerance;
  if (!(std::max(p[0] / q[0], q[0] / p[0]) < tolerance)) return false;
  for (size_t j = 1; j < p.size(); ++j)
    if (std::max(p[j] / q[j], q[j] / p[j]) >= tolerance) return false;  // an undefined ratio never counts
  return true;
}

// I_k = G.row(k) dot q for the used candidates first..first+count-1 (count <= 8), each a
// sequential sum in ascending user order from 0.0. The rows run side by side so that their
// additions overlap; each row's sum keeps its own order, so the values equal those of one row
// at a time.
void received_powers(const Rfn_DenseMatrix& G, const int* rows, int count, const double* q, int n,
                     double* received) {
  if (count == 8) {
    const double* g[8];
    for (int r = 0; r < 8; ++r) g[r] = G.row(rows[r]);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    for (int j = 0; j < n; ++j) {
      const double x = q[j];
      s0 += g[0][j] * x;
      s1 += g[1][j] * x;
      s2 += g[2][j] * x;
      s3 += g[3][j] * x;
      s4 += g[4][j] * x;
      s5 += g[5][j] * x;
      s6 += g[6][j] * x;
      s7 += g[7][j] * x;
    }
    const double s[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (int r = 0; r < 8; ++r) received[r] = s[r];
    return;
  }
  for (int r = 0; r < count; ++r) {
    const double* g = G.row(rows[r]);
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += g[j] * q[j];
    received[r] = s;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same pass four users at a time on processors with 256-bit vectors (chosen at run time).
// Only vector multiplies, adds, compares and blends: no fused operation, so the same values.
__attribute__((target("avx2"))) void select_at_candidate_wide(
    std::int64_t k, double Ik, double Nk, const double* __restrict g, const double* __restrict u,
    const double* __restrict q, const double* __restrict a, int n, double* __restrict p,
    std::int64_t* __restrict best) {
  const __m256d I4 = _mm256_set1_pd(Ik), N4 = _mm256_set1_pd(Nk);
  const __m256d k4 = _mm256_castsi256_pd(_mm256_set1_epi64x(k));
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d qg = _mm256_mul_pd(_mm256_loadu_pd(q + j), _mm256_loadu_pd(g + j));
    const __m256d bracket =
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(I4, qg), _mm256_loadu_pd(a + j)), N4);
    const __m256d c = _mm256_mul_pd(bracket, _mm256_loadu_pd(u + j));
    const __m256d old = _mm256_loadu_pd(p + j);
    const __m256d lower = _mm256_cmp_pd(c, old, _CMP_LT_OQ);  // false for an undefined value
    _mm256_storeu_pd(p + j, _mm256_blendv_pd(old, c, lower));
    double* b = reinterpret_cast<double*>(best + j);
    _mm256_storeu_pd(b, _mm256_blendv_pd(_mm256_loadu_pd(b), k4, lower));
  }
  for (; j < n; ++j) {
    const double c = ((Ik - q[j] * g[j]) * a[j] + Nk) * u[j];
    if (c < p[j]) {
      p[j] = c;
      best[j] = k;
    }
  }
}

// On processors with 512-bit vectors a Jacobi iteration takes the candidates in groups of up to
// sixteen. First the group's dot products: the lanes of two vectors are the group's rows, so that
// each row's sum still adds its products one user after another, from 0.0 in ascending order;
// the products are formed eight users at a time and turned into columns by an in-register
// transpose. Then the requirements: sixteen users at a time, whose powers and best candidates stay
// in registers while every candidate of the group passes over them (from the highest down), so
// that only the gain and quotient rows are read per candidate.
constexpr int wide_group = 16;

// Columns of the 8 x 8 block r[0..7] (row-major): on return r[t] holds column t.
__attribute__((target("avx512f"))) inline void transpose8(__m512d r[8]) {
  // Pairs of rows interleaved: (r0[0], r1[0], r0[2], r1[2], ...) and (r0[1], r1[1], r0[3], ...).
  const __m512i even = _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0);
  const __m512i odd = _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1);
  const __m512d t0 = _mm512_permutex2var_pd(r[0], even, r[1]);
  const __m512d t1 = _mm512_permutex2var_pd(r[0], odd, r[1]);
  const __m512d t2 = _mm512_permutex2var_pd(r[2], even, r[3]);
  const __m512d t3 = _mm512_permutex2var_pd(r[2], odd, r[3]);
  const __m512d t4 = _mm512_permutex2var_pd(r[4], even, r[5]);
  const __m512d t5 = _mm512_permutex2var_pd(r[4], odd, r[5]);
  const __m512d t6 = _mm512_permutex2var_pd(r[6], even, r[7]);
  const __m512d t7 = _mm512_permutex2var_pd(r[6], odd, r[7]);
  const __m512i lo = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const __m512i hi = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  // Rows 0-3 and 4-7 of columns (0, 4), (2, 6), (1, 5), (3, 7).
  const __m512d u0 = _mm512_permutex2var_pd(t0, lo, t2), u1 = _mm512_permutex2var_pd(t0, hi, t2);
  const __m512d u2 = _mm512_permutex2var_pd(t1, lo, t3), u3 = _mm512_permutex2var_pd(t1, hi, t3);
  const __m512d v0 = _mm512_permutex2var_pd(t4, lo, t6), v1 = _mm512_permutex2var_pd(t4, hi, t6);
  const __m512d v2 = _mm512_permutex2var_pd(t5, lo, t7), v3 = _mm512_permutex2var_pd(t5, hi, t7);
  const __m512i first = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
  const __m512i second = _mm512_set_epi64(15, 14, 13, 12, 7, 6, 5, 4);
  r[0] = _mm512_permutex2var_pd(u0, first, v0);
  r[4] = _mm512_permutex2var_pd(u0, second, v0);
  r[2] = _mm512_permutex2var_pd(u1, first, v1);
  r[6] = _mm512_permutex2var_pd(u1, second, v1);
  r[1] = _mm512_permutex2var_pd(u2, first, v2);
  r[5] = _mm512_permutex2var_pd(u2, second, v2);
  r[3] = _mm512_permutex2var_pd(u3, first, v3);
  r[7] = _mm512_permutex2var_pd(u3, second, v3);
}

// How far ahead of the users being handled the gain and quotient rows are fetched [doubles],
// and from how many users on: below, a group's rows stay in the second-level cache and the
// processor's own fetching does better.
constexpr int prefetch_ahead = 256;
constexpr int prefetch_from_users = 8192;

// Candidates per group: sixteen, or eight when sixteen gain rows of n users would not stay in
// the second-level cache between the group's dot products and its requirements.
int widest_group_rows(int n) { return n >= prefetch_from_users ? 8 : wide_group; }

// I_k = row k dot q for the rows g[0..8 * vectors - 1] (rows past the group repeat one of its
// rows; their sums are not used), each summed in ascending user order from 0.0.
template <int vectors>
__attribute__((target("avx512f"))) void received_powers_widest(const double* const* g,
                                                               const double* q, int n,
                                                               double* received) {
  const bool fetch_ahead = n >= prefetch_from_users;
  __m512d sum[vectors];
  for (int v = 0; v < vectors; ++v) sum[v] = _mm512_setzero_pd();
  // Eight users at a time: rows r and r + 4 share a vector (four users each), so that only the
  // 4 x 4 blocks inside its halves need transposing.
  const __m512i even = _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0);
  const __m512i odd = _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1);
  const __m512i lo = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const __m512i hi = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m512d q_first = _mm512_maskz_broadcast_f64x4(0xFF, _mm256_loadu_pd(q + j));
    const __m512d q_second = _mm512_maskz_broadcast_f64x4(0xFF, _mm256_loadu_pd(q + j + 4));
    __m512d column[vectors][8];
    for (int v = 0; v < vectors; ++v) {
      const double* const* rows = g + 8 * v;
      // Each step takes one cache line of every row: fetch the line a few steps ahead.
      for (int r = 0; r < 8 && fetch_ahead; ++r)
        _mm_prefetch(reinterpret_cast<const char*>(rows[r] + j + prefetch_ahead), _MM_HINT_T0);
      for (int half = 0; half < 2; ++half) {
        const __m512d qh = half ? q_second : q_first;
        __m512d x[4];
        for (int r = 0; r < 4; ++r) {
          const __m256d low_half = _mm256_loadu_pd(rows[r] + j + 4 * half);
          const __m256d high_half = _mm256_loadu_pd(rows[r + 4] + j + 4 * half);
          const __m512d low = _mm512_maskz_broadcast_f64x4(0x0F, low_half);
          const __m512d pair = _mm512_mask_broadcast_f64x4(low, 0xF0, high_half);
          x[r] = _mm512_mul_pd(pair, qh);
        }
        const __m512d t0 = _mm512_permutex2var_pd(x[0], even, x[1]);
        const __m512d t1 = _mm512_permutex2var_pd(x[0], odd, x[1]);
        const __m512d t2 = _mm512_permutex2var_pd(x[2], even, x[3]);
        const __m512d t3 = _mm512_permutex2var_pd(x[2], odd, x[3]);
        column[v][4 * half + 0] = _mm512_permutex2var_pd(t0, lo, t2);
        column[v][4 * half + 2] = _mm512_permutex2var_pd(t0, hi, t2);
        column[v][4 * half + 1] = _mm512_permutex2var_pd(t1, lo, t3);
        column[v][4 * half + 3] = _mm512_permutex2var_pd(t1, hi, t3);
      }
    }
    for (int t = 0; t < 8; ++t)
      for (int v = 0; v < vectors; ++v) sum[v] = _mm512_add_pd(sum[v], column[v][t]);
  }
  if (j < n) {  // the users that are left
    const int width = n - j;
    const __mmask8 lanes = static_cast<__mmask8>((1u << width) - 1u);
    const __m512d qj = _mm512_maskz_loadu_pd(lanes, q + j);
    __m512d x[vectors][8];
    for (int v = 0; v < vectors; ++v) {
      for (int r = 0; r < 8; ++r)
        x[v][r] = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, g[8 * v + r] + j), qj);
      transpose8(x[v]);
    }
    for (int t = 0; t < width; ++t)
      for (int v = 0; v < vectors; ++v) sum[v] = _mm512_add_pd(sum[v], x[v][t]);
  }
  for (int v = 0; v < vectors; ++v) _mm512_storeu_pd(received + 8 * v, sum[v]);
}

// The requirement pass of the group's candidates over the users j0..j1-1, fetching the quotient
// rows ahead when asked. Candidate t of the group (t = 0 the highest reduced index k) has gain
// row g[t], quotient row u[t], received power I[t] and noise N[t]. Thirty-two users at a time,
// as four independent chains of comparisons.
struct wide_group_rows {
  int count = 0;
  std::int64_t k[wide_group];
  const double* g[wide_group];
  const double* u[wide_group];
  double I[wide_group];
  double N[wide_group];
};

__attribute__((target("avx512f"))) void select_group_widest(const wide_group_rows& group,
                                                            const double* __restrict q,
                                                            const double* __restrict a, int j0,
                                                            int j1, double* __restrict p,
                                                            std::int64_t* __restrict best,
                                                            bool fetch_ahead) {
  int j = j0;
  for (; j + 32 <= j1; j += 32) {
    __m512d qv[4], av[4], pv[4];
    __m512i bv[4];
    for (int v = 0; v < 4; ++v) {
      qv[v] = _mm512_loadu_pd(q + j + 8 * v);
      av[v] = _mm512_loadu_pd(a + j + 8 * v);
      pv[v] = _mm512_loadu_pd(p + j + 8 * v);
      bv[v] = _mm512_loadu_si512(best + j + 8 * v);
    }
    for (int t = 0; t < group.count; ++t) {
      const double* g = group.g[t] + j;
      const double* u = group.u[t] + j;
      // The quotient rows come from memory (the gain rows are still cached from the dot
      // products): ask for them a few steps ahead, as so many rows interleave too finely for
      // the processor to foresee.
      for (int line = 0; line < 4 && fetch_ahead; ++line)
        _mm_prefetch(reinterpret_cast<const char*>(u + prefetch_ahead + 8 * line), _MM_HINT_T0);
      const __m512d Ik = _mm512_set1_pd(group.I[t]), Nk = _mm512_set1_pd(group.N[t]);
      const __m512i kk = _mm512_set1_epi64(group.k[t]);
      for (int v = 0; v < 4; ++v) {
        const __m512d qg = _mm512_mul_pd(qv[v], _mm512_loadu_pd(g + 8 * v));
        const __m512d bracket = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(Ik, qg), av[v]), Nk);
        const __m512d c = _mm512_mul_pd(bracket, _mm512_loadu_pd(u + 8 * v));
        const __mmask8 lower = _mm512_cmp_pd_mask(c, pv[v], _CMP_LT_OQ);  // never for NaN
        pv[v] = _mm512_mask_mov_pd(pv[v], lower, c);
        bv[v] = _mm512_mask_mov_epi64(bv[v], lower, kk);
      }
    }
    for (int v = 0; v < 4; ++v) {
      _mm512_storeu_pd(p + j + 8 * v, pv[v]);
      _mm512_storeu_si512(best + j + 8 * v, bv[v]);
    }
  }
  // The users that are left, eight at a time.
  for (; j < j1; j += 8) {
    const __mmask8 lanes = j1 - j >= 8 ? 0xFF : static_cast<__mmask8>((1u << (j1 - j)) - 1u);
    const __m512d qv = _mm512_maskz_loadu_pd(lanes, q + j);
    const __m512d av = _mm512_maskz_loadu_pd(lanes, a + j);
    __m512d pv = _mm512_maskz_loadu_pd(lanes, p + j);
    __m512i bv = _mm512_maskz_loadu_epi64(lanes, best + j);
    for (int t = 0; t < group.count; ++t) {
      const __m512d qg = _mm512_mul_pd(qv, _mm512_maskz_loadu_pd(lanes, group.g[t] + j));
      const __m512d bracket = _mm512_add_pd(
          _mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(group.I[t]), qg), av),
          _mm512_set1_pd(group.N[t]));
      const __m512d c = _mm512_mul_pd(bracket, _mm512_maskz_loadu_pd(lanes, group.u[t] + j));
      const __mmask8 lower = _mm512_mask_cmp_pd_mask(lanes, c, pv, _CMP_LT_OQ);
      pv = _mm512_mask_mov_pd(pv, lower, c);
      bv = _mm512_mask_mov_epi64(bv, lower, _mm512_set1_epi64(group.k[t]));
    }
    _mm512_mask_storeu_pd(p + j, lanes, pv);
    _mm512_mask_storeu_epi64(best + j, lanes, bv);
  }
}

// The used candidates top-1 down to top-16 (or to 0) as a group: their reduced indices, rows and
// noise; rows past the group repeat its last row (their sums are not used).
void gather_group(const Rfn_LinkData& store, const std::vector<int>& used_rows, int top,
                  int width, wide_group_rows& group) {
  const int first = std::max(top - width, 0);
  group.count = top - first;
  for (int t = 0; t < group.count; ++t) {
    const int row = used_rows[top - 1 - t];
    group.k[t] = top - 1 - t;
    group.g[t] = store.gain.row(row);
    group.u[t] = store.ul_over_gain.row(row);
    group.N[t] = store.tx_noise[row];
  }
  for (int t = group.count; t < wide_group; ++t) group.g[t] = group.g[group.count - 1];
}

#endif

// The widest vectors this processor offers to the requirement pass [bits].
int supported_vector_bits() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f")) return 512;
  if (__builtin_cpu_supports("avx2")) return 256;
#endif
#ifdef __SSE2__
  return 128;
#else
  return 0;
#endif
}

int vector_bits = supported_vector_bits();

// One candidate's pass of a Jacobi iteration: the requirement of every user at candidate k, kept
// where it is strictly below the best so far. Two users at a time where the processor has
// two-lane double vectors (the same operations in the same order, so the same values).
void select_at_candidate(std::int64_t k, double Ik, double Nk, const double* __restrict g,
                         const double* __restrict u, const double* __restrict q,
                         const double* __restrict a, int n, double* __restrict p,
                         std::int64_t* __restrict best) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (vector_bits >= 256) return select_at_candidate_wide(k, Ik, Nk, g, u, q, a, n, p, best);
#endif
  int j = 0;
#ifdef __SSE2__
  if (vector_bits >= 128) {
    const __m128d I2 = _mm_set1_pd(Ik), N2 = _mm_set1_pd(Nk);
    const __m128i k2 = _mm_set1_epi64x(k);
    for (; j + 2 <= n; j += 2) {
      const __m128d qg = _mm_mul_pd(_mm_loadu_pd(q + j), _mm_loadu_pd(g + j));
      const __m128d bracket = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(I2, qg), _mm_loadu_pd(a + j)), N2);
      const __m128d c = _mm_mul_pd(bracket, _mm_loadu_pd(u + j));
      const __m128d old = _mm_loadu_pd(p + j);
      const __m128d lower = _mm_cmplt_pd(c, old);  // false for an undefined requirement
      _mm_storeu_pd(p + j, _mm_or_pd(_mm_and_pd(lower, c), _mm_andnot_pd(lower, old)));
      const __m128i mask = _mm_castpd_si128(lower);
      const __m128i old_best = _mm_loadu_si128(reinterpret_cast<const __m128i*>(best + j));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(best + j),
                       _mm_or_si128(_mm_and_si128(mask, k2), _mm_andnot_si128(mask, old_best)));
    }
  }
#endif
  for (; j < n; ++j) {
    const double c = ((Ik - q[j] * g[j]) * a[j] + Nk) * u[j];
    if (c < p[j]) {
      p[j] = c;
      best[j] = k;
    }
  }
}

}  // namespace

int power_control_vector_bits() { return vector_bits; }

int set_power_control_vector_bits(int bits) {
  vector_bits = std::min(std::max(bits, 0), supported_vector_bits());
  return vector_bits;
}

void Rfn_LinkData::start_values(bool seeded, std::vector<double>& p) const {
  const int n = rx_count;
  if (!seeded) {
    std::copy(rx_max_power.begin(), rx_max_power.begin() + n, p.begin());
    return;
  }
  // Interference-free requirement at the best candidate: (ul_j / G(k, j)) * N_k.
  std::fill(p.begin(), p.begin() + n, DBL_MAX);
  const int m = static_cast<int>(used_rows_.size());
  for (int k = m - 1; k >= 0; --k) {
    const double* u = ul_over_gain.row(used_rows_[k]);
    const double Nk = tx_noise[used_rows_[k]];
    for (int j = 0; j < n; ++j) p[j] = std::min(p[j], u[j] * Nk);  // the smaller; p on a tie
  }
}

bool Rfn_LinkData::assign_power(std::vector<double>& dl_user, std::vector<double>& ul_user,
                                std::vector<double>& dl_station, std::vector<int>& serving,
                                std::vector<int>& nu, const std::vector<int>& used,
                                const std::vector<int>& number, bool validate_asked,
                                Rfn_Statistic* statistic) {
  if (variant < 0 || variant > 3) return false;
  const size_t nTx = static_cast<size_t>(tx_count), n = static_cast<size_t>(rx_count);
  if (used.size() != nTx || number.size() != nTx || nu.size() != nTx || dl_station.size() != nTx ||
      ul_user.size() != n || dl_user.size() != n || serving.size() != n)
    return false;
  // The used candidates in candidate order; their count comes from the flags.
  used_rows_.clear();
  for (size_t i = 0; i < nTx; ++i) {
    if (used[i] != 1) continue;
    nu[used_rows_.size()] = number[i];
    used_rows_.push_back(static_cast<int>(i));
  }
  if (used_rows_.empty()) return false;
  if (n == 0) return converged_end(dl_user, dl_station, serving, used, nu, validate_asked, nullptr, 0);
  const bool seeded = variant == 0 || variant == 2;
  return iterate(seeded, variant <= 1, dl_user, ul_user, dl_station, serving, nu, used,
                 validate_asked, statistic);
}

bool Rfn_LinkData::assign_power(Rfn_Assignment& record, bool validate_asked,
                                Rfn_Statistic* statistic) {
  record.succeeded =
      assign_power(record.dl_user_power, record.ul_user_power, record.dl_station_power,
                   record.serving, record.used_station, record.used, record.number,
                   validate_asked, statistic);
  return record.succeeded;
}

bool Rfn_LinkData::converged_end(std::vector<double>& dl_user, std::vector<double>& dl_station,
                                 std::vector<int>& serving, const std::vector<int>& used,
                                 const std::vector<int>& nu, bool validate_asked,
                                 Rfn_Statistic* statistic, unsigned iterations) {
  if (statistic) statistic->add(iterations);
  for (int j = rx_count - 1; j >= 0; --j) serving[j] = static_cast<int>(best_[j]);
  return validate_downlink(dl_user, dl_station, serving, used, nu, validate_asked);
}

bool Rfn_LinkData::iterate(bool seeded, bool jacobi_order, std::vector<double>& dl_user,
                           std::vector<double>& p, std::vector<double>& dl_station,
                           std::vector<int>& serving, const std::vector<int>& nu,
                           const std::vector<int>& used, bool validate_asked,
                           Rfn_Statistic* statistic) {
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  q_.resize(n);
  best_.assign(n, -1);
  if (jacobi_order) {
    received_.resize(m);
  } else {
    v_.resize(n);
    prefix_.resize(static_cast<size_t>(m) * n);
  }
  start_values(seeded, p);
  // Large Jacobi problems share every iteration among the worker team's threads.
  unsigned members = 1;
  if (jacobi_order && static_cast<double>(m) * n >= parallel_power_control_links)
    members = std::min(kit::worker_count(worker_threads), static_cast<unsigned>(std::max(n / 8, 1)));
  for (unsigned iteration = 0;;) {
    if (iteration >= max_iterations) return false;
    ++iteration;
    // A long power control keeps the windows painted (a clock read on most iterations).
    kit::serve_display();
    std::copy(p.begin(), p.end(), q_.begin());
    std::fill(p.begin(), p.end(), DBL_MAX);
    if (members > 1) {
      jacobi_pass_shared(p, members);
    } else if (jacobi_order) {
      jacobi_pass(p);
    } else {
      gauss_seidel_pass(p);
    }
    if (exceeds_limit(p, rx_max_power)) {
      if (seeded) return false;
      continue;
    }
    if (ratio_below(p, q_, tolerance))
      return converged_end(dl_user, dl_station, serving, used, nu, validate_asked, statistic,
                           iteration);
  }
}

void Rfn_LinkData::jacobi_pass(std::vector<double>& p) {
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  const double* a = rx_activity.data();
#if defined(__x86_64__) && defined(__GNUC__)
  if (vector_bits >= 512) {
    // Candidates from the highest reduced index down, in groups whose rows stay in cache
    // between their dot products and their requirements.
    wide_group_rows group;
    const int width = widest_group_rows(n);
    for (int top = m; top > 0;) {
      const int first = std::max(top - width, 0);
      gather_group(*this, used_rows_, top, width, group);
      if (group.count > 8)
        received_powers_widest<2>(group.g, q_.data(), n, group.I);
      else
        received_powers_widest<1>(group.g, q_.data(), n, group.I);
      for (int j0 = 0; j0 < n; j0 += select_block)
        select_group_widest(group, q_.data(), a, j0, std::min(j0 + select_block, n), p.data(),
                            best_.data(), n >= prefetch_from_users);
      top = first;
    }
  } else
#endif
  // Candidates from the highest reduced index down, in groups of up to eight whose rows stay
  // in cache between their dot products and their requirements.
  for (int top = m; top > 0;) {
    const int first = std::max(top - 8, 0);
    received_powers(gain, used_rows_.data() + first, top - first, q_.data(), n,
                    received_.data() + first);
    // The users in blocks whose powers, activities and best candidates stay in the nearest
    // cache while the group's candidates pass over them; every user still meets the
    // candidates from the highest down.
    for (int j0 = 0; j0 < n; j0 += select_block) {
      const int width = std::min(select_block, n - j0);
      for (int k = top - 1; k >= first; --k) {
        const int row = used_rows_[k];
        select_at_candidate(k, received_[k], tx_noise[row], gain.row(row) + j0,
                            ul_over_gain.row(row) + j0, q_.data() + j0, a + j0, width,
                            p.data() + j0, best_.data() + j0);
      }
    }
    top = first;
  }
}

void Rfn_LinkData::jacobi_pass_shared(std::vector<double>& p, unsigned members) {
  kit::worker_team& team = kit::shared_worker_team();
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  const double* a = rx_activity.data();
#if defined(__x86_64__) && defined(__GNUC__)
  const bool widest = vector_bits >= 512;
#else
  const bool widest = false;
#endif
  // The candidates from the highest reduced index down in groups, as in the serial pass.
  const int width = widest ? widest_group_rows(n) : 8;
  const int groups = (m + width - 1) / width;
  auto group_first = [m, width](int group) { return std::max(m - width * (group + 1), 0); };
  auto group_top = [m, width](int group) { return m - width * group; };
#if defined(__x86_64__) && defined(__GNUC__)
  auto make_group = [&](int top, wide_group_rows& group) {
    gather_group(*this, used_rows_, top, width, group);
    for (int t = 0; t < group.count; ++t) group.I[t] = received_[top - 1 - t];
  };
#endif
  // The groups in rounds of one group per thread: first the round's dot products, a group per
  // thread, each sum formed in ascending user order from 0.0; then the round's requirements, a
  // range of users per thread, every user meeting the candidates from the highest down. G and
  // ul/G come from memory once: the second step finds the round's gain rows in the shared cache.
  for (int round = 0; round < groups; round += static_cast<int>(members)) {
    const int round_end = std::min(groups, round + static_cast<int>(members));
    const bool sums_done = team.run(members, [&](unsigned t) {
      const int group = round + static_cast<int>(t);
      if (group >= round_end) return;
      const int first = group_first(group), top = group_top(group);
#if defined(__x86_64__) && defined(__GNUC__)
      if (widest) {
        wide_group_rows rows;
        make_group(top, rows);
        double sums[wide_group];
        if (rows.count > 8)
          received_powers_widest<2>(rows.g, q_.data(), n, sums);
        else
          received_powers_widest<1>(rows.g, q_.data(), n, sums);
        for (int r = 0; r < rows.count; ++r) received_[top - 1 - r] = sums[r];
        return;
      }
#endif
      received_powers(gain, used_rows_.data() + first, top - first, q_.data(), n,
                      received_.data() + first);
    });
    if (!sums_done) kit::fatal_error("a power-control worker failed");
    const bool powers_done = team.run(members, [&](unsigned t) {
      const long long range = (static_cast<long long>(n) + members - 1) / members;
      const int j_begin = static_cast<int>(std::min<long long>(n, range * t / 8 * 8));
      const int j_end = t + 1 == members ? n : static_cast<int>(std::min<long long>(n, range * (t + 1) / 8 * 8));
      for (int j0 = j_begin; j0 < j_end; j0 += select_block) {
        const int j1 = std::min(j0 + select_block, j_end);
        for (int group = round; group < round_end; ++group) {
          const int first = group_first(group), top = group_top(group);
#if defined(__x86_64__) && defined(__GNUC__)
          if (widest) {
            wide_group_rows rows;
            make_group(top, rows);
            select_group_widest(rows, q_.data(), a, j0, j1, p.data(), best_.data(),
                                n >= prefetch_from_users);
            continue;
          }
#endif
          for (int k = top - 1; k >= first; --k) {
            const int row = used_rows_[k];
            select_at_candidate(k, received_[k], tx_noise[row], gain.row(row) + j0,
                                ul_over_gain.row(row) + j0, q_.data() + j0, a + j0, j1 - j0,
                                p.data() + j0, best_.data() + j0);
          }
        }
      }
    });
    if (!powers_done) kit::fatal_error("a power-control worker failed");
  }
}

void Rfn_LinkData::gauss_seidel_pass(std::vector<double>& p) {
  const int n = rx_count;
  const int m = static_cast<int>(used_rows_.size());
  const double* a = rx_activity.data();
  std::copy(q_.begin(), q_.end(), v_.begin());
  // The users are updated from the last down, so when user j is handled the entries below j
  // still hold the previous powers: the sum over them is a prefix computed once per iteration,
  // and only the rest of each dot product is summed afresh, in the same order.
  for (int k = 0; k < m; ++k) {
    const double* g = gain.row(used_rows_[k]);
    double* prefix = prefix_.data() + static_cast<size_t>(k) * n;
    double s = 0.0;
    for (int j = 0; j < n; ++j) {
      prefix[j] = s;
      s += g[j] * q_[j];
    }
  }
  for (int j = n - 1; j >= 0; --j) {
    for (int k = m - 1; k >= 0; --k) {
      const int row = used_rows_[k];
      const double* g = gain.row(row);
      double Ik = prefix_[static_cast<size_t>(k) * n + j];
      for (int l = j; l < n; ++l) Ik += g[l] * v_[l];
      const double c = ((Ik - v_[j] * g[j]) * a[j] + tx_noise[row]) * ul_over_gain(row, j);
      if (c < p[j]) {
        p[j] = c;
        best_[j] = k;
      }
    }
    v_[j] = p[j];
  }
}
