#include "kit/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kit {

bool hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Usable only in the other direction; the numbers below fd are open by now, so the lowest
    // free number, which open takes, is fd.
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (held == fd) continue;
    if (held >= 0) ::close(held);
    return false;
  }
  return true;
}

}  // namespace kit
