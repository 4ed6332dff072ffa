#pragma once
// Map windows of every kind on the product's Qt backend (offscreen), for the Qt suite that links
// the coverage map's layer.
#include "support/map_kinds.h"
#include "support/qt_user.h"

using QtMapWindowsTest = MapWindowsOn<QtBackendTest>;
