#pragma once
// The two simple propagation models: the log-distance model ("Simple") and the Wang placeholder.
#include <string>

#include "propagation/pathloss.h"

// Log-distance model: loss L = A + B * log10(d) [dB], d the 3-D distance [m].
class Rfn_Motorola : public Rfn_PathLoss {
 public:
  Rfn_Motorola(double constant_db, double factor_db) : A(constant_db), B(factor_db) {}
  double gain(const Rfn_Tx& tx, const Rfn_Rx& rx) override;
  std::string text() const override { return std::string(); }

  double A;  // constant [dB]
  double B;  // factor [dB per decade of distance]
};

// Placeholder model: every station reaches every user with 0 dB, antenna gains not applied.
// The three parameters are kept but not read.
class Rfn_Wang : public Rfn_PathLoss {
 public:
  Rfn_Wang(double p1, double p2, double p3) : parameter_1(p1), parameter_2(p2), parameter_3(p3) {}
  double gain(const Rfn_Tx&, const Rfn_Rx&) override { return 1.0; }
  std::string text() const override { return std::string(); }

  double parameter_1;
  double parameter_2;
  double parameter_3;
};
