#pragma once
// Writing an output file whole, without waiting and without hurting a file the program holds.
//
// A regular file, or a name that does not exist yet, is written to a new temporary file in the
// same directory, which is renamed over the target once every byte is written, flushed to disk
// and the file is closed. So a write that fails keeps the old file as it was (the temporary file
// is removed), and a mapping of the old file keeps its bytes. The replacement keeps the old
// file's permission bits; a new file gets 0666 less the umask. A symbolic link is followed to its
// final target, which is replaced; the link stays a link.
//
// Anything else (a pipe, a device) is written directly, opened without waiting: a pipe without a
// reader, a pipe that cannot take the text at once, a directory or a write error is a failure,
// and a pipe whose reader went away never raises SIGPIPE.
#include <functional>
#include <ostream>
#include <string>

namespace kit {

// Writes what `content` puts into its stream to path; true when every byte was written and the
// file was closed (and, for a replaced file, renamed into place). `content` must not throw; a
// failure it sets on the stream fails the write.
bool write_file(const std::string& path, const std::function<void(std::ostream&)>& content);

}  // namespace kit
