#include "maps/terrain.h"

// Interim bodies: the maps are not read yet, so a terrain stays empty.

void Rfn_Profile::reserve(std::uint32_t capacity) {
  heights.reserve(capacity);
  building.reserve(capacity);
  xs.reserve(capacity);
  ys.reserve(capacity);
}

Rfn_Terrain::Rfn_Terrain() = default;
Rfn_Terrain::~Rfn_Terrain() = default;

void Rfn_Terrain::unref() {
  if (--refCount <= 0) delete this;
}

void Rfn_Terrain::load(const std::string&) {}
bool Rfn_Terrain::check_spacing() { return false; }
bool Rfn_Terrain::compute_overlap() { return false; }
const Rfn_Grid& Rfn_Terrain::grid() const { return overlap; }
const Rfn_Grid& Rfn_Terrain::clutter_grid() const { return overlap; }
bool Rfn_Terrain::contains(const kit::point&) const { return false; }
bool Rfn_Terrain::clutter_cell_valid(std::int32_t, std::int32_t) const { return false; }
bool Rfn_Terrain::is_outdoor(const kit::point&) const { return true; }
bool Rfn_Terrain::is_outdoor(std::int32_t, std::int32_t) const { return true; }
double Rfn_Terrain::height(std::int32_t, std::int32_t) const { return 0.0; }
std::uint32_t Rfn_Terrain::profile_capacity() const { return 0; }
bool Rfn_Terrain::height_profile(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& n,
                                 std::vector<double>&) const {
  n = 0;
  return false;
}
bool Rfn_Terrain::height_profile_cells(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& n,
                                       std::vector<double>&, std::vector<std::int32_t>&,
                                       std::vector<std::int32_t>&) const {
  n = 0;
  return false;
}
bool Rfn_Terrain::clutter_profile(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Rfn_TxBitvector&) const {
  return false;
}
bool Rfn_Terrain::profile(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Rfn_Profile& out) const {
  out.n = 0;
  return false;
}
void Rfn_Terrain::draw_extent(kit::window&) const {}
void Rfn_Terrain::show_heightfield(kit::window*) {}
void Rfn_Terrain::show_clutter(kit::window*) {}

std::string clutter_file_name(const std::string& map_file) {
  const std::size_t slash = map_file.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t at = map_file.find(".map", from);
  if (at == std::string::npos) return map_file;
  std::string name = map_file;
  name.replace(at, 4, ".urb");
  return name;
}
