#include "kit/mapped_files.h"

#include <map>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace kit {

namespace {

struct mapped_registry {
  std::mutex lock;
  std::map<const void*, std::pair<dev_t, ino_t>> files;  // view -> (device, inode)
};

// Never destroyed: a global object that holds a mapping (the controller's terrain) may release it
// while the program's static objects are being destroyed.
mapped_registry& registry() {
  static mapped_registry* r = new mapped_registry;
  return *r;
}

}  // namespace

bool note_mapped_file(const void* view, int fd) {
  struct stat st {};
  if (view == nullptr || ::fstat(fd, &st) != 0) return false;
  mapped_registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.files[view] = {st.st_dev, st.st_ino};
  return true;
}

void forget_mapped_file(const void* view) {
  mapped_registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  r.files.erase(view);
}

bool is_mapped_file(dev_t device, ino_t inode) {
  mapped_registry& r = registry();
  const std::lock_guard<std::mutex> hold(r.lock);
  for (const auto& [view, file] : r.files)
    if (file.first == device && file.second == inode) return true;
  return false;
}

}  // namespace kit
