#pragma once
// The propagation-model interface: the linear link gain between a base station and a mobile
// user, antenna gains included. Models are built for one gain computation and destroyed after it.
#include <string>

#include "network/station.h"

// Distances below this count as this much in every model [m]: a user at a station's position
// would otherwise get an infinite gain.
inline constexpr double min_link_distance = 1.0;

class Rfn_PathLoss {
 public:
  virtual ~Rfn_PathLoss() = default;
  // Linear gain: path gain (<= 1 for a loss) times the station's and the user's antenna gains.
  // Not const: a model may keep working values of the current computation.
  virtual double gain(const Rfn_Tx& tx, const Rfn_Rx& rx) = 0;
  // A text form of the model.
  virtual std::string text() const = 0;
};
