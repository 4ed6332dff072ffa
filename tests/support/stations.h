#pragma once
// Stations and users placed by hand, every other field at its default.
#include "kit/point.h"
#include "network/station.h"

// Station `number` at (x, y), 30 m above the ground, with the label its file would give it.
inline Rfn_Tx station_at(double x, double y, int number, int status = tx_usable) {
  Rfn_Tx s;
  s.position = kit::d3_point(x, y, 30.0);
  s.number = number;
  s.label = station_label(number);
  s.status = status;
  return s;
}

// User `number` at (x, y), 1.5 m above the ground.
inline Rfn_Rx user_at(double x, double y, int number, int service_class = 0) {
  Rfn_Rx u;
  u.position = kit::d3_point(x, y, 1.5);
  u.number = number;
  u.service_class = service_class;
  return u;
}
