/*
 * Gives the log-distance model's linear gain: antenna gains times the loss A + B log10(d), d
 * clamped to min_link_distance.
 */
#include "propagation/simple_models.h"

#include <algorithm>
#include <cmath>

double Rfn_Motorola::gain(const Rfn_Tx& tx, const Rfn_Rx& rx) {
  const double d = std::max(tx.distance(rx), min_link_distance);  // [m]
  const double loss = A + B * std::log10(d);                       // [dB]
  return std::pow(10.0, (10.0 * std::log10(tx.gain * rx.gain) - loss) * 0.1);
}
