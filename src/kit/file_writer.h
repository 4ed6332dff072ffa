#pragma once
// Writing an output file whole, without waiting and without hurting a file the program holds or
// what protects a file.
//
// The text is made first, so a failure while making it touches no file. Then what the path names
// is decided as the system resolves it:
// - A name that does not exist yet (also at the end of a chain of symbolic links) is created
//   through a temporary file beside it, renamed into place once every byte is on disk; a new
//   file gets 0666 less the umask.
// - An existing regular file the user may not write is refused, unchanged.
// - An existing regular file is replaced the same way where that changes nothing but its text:
//   it has a single name, and the new file can be given its owner, group, extended attributes
//   (access control lists) and permission bits. So a failed write keeps the old file as it was,
//   and a mapping of the old file keeps its bytes. A symbolic link is followed to its final
//   target, which is replaced; the link stays a link.
// - Otherwise (several names, a file of another owner or group, a folder where no new file can
//   be made) the existing file is emptied and written in place, keeping everything but its text;
//   a write that fails there can leave it cut short. A file the program holds mapped
//   (kit/mapped_files.h) is never written in place: that is refused.
// - Anything else (a pipe, a device, also through a link such as /dev/stdout) is written
//   directly, opened without waiting: a pipe without a reader, a pipe that cannot take the text
//   at once, a directory or a write error is a failure, and a pipe whose reader went away never
//   raises SIGPIPE.
#include <functional>
#include <ostream>
#include <string>

namespace kit {

// Writes what `content` puts into its stream to path; true when every byte was written and the
// file was closed (and, for a replaced file, renamed into place). `content` must not throw; a
// failure it sets on the stream fails the write before any file is touched.
bool write_file(const std::string& path, const std::function<void(std::ostream&)>& content);

}  // namespace kit
