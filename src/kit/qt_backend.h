#pragma once
// The Qt backend of the window kit (the product's display).
#include <memory>

#include "kit/backend.h"

namespace kit {

std::unique_ptr<backend> make_qt_backend();

}  // namespace kit
