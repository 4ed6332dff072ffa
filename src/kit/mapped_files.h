#pragma once
// The files the program holds mapped into memory, known by device and inode so that every name of
// such a file (its own, a link, another hard link) is recognised. A file written in place under a
// mapping would change the mapped bytes, and one cut short pulls pages from under the program
// (SIGBUS); the file writer asks here before it writes into an existing file.
#include <sys/types.h>

namespace kit {

// Notes that view maps the file open on fd; false when fd cannot be examined.
bool note_mapped_file(const void* view, int fd);
// Forgets the mapping view (made by note_mapped_file); nothing for an unknown view.
void forget_mapped_file(const void* view);
// True while some mapping of the file (device, inode) is noted.
bool is_mapped_file(dev_t device, ino_t inode);

}  // namespace kit
