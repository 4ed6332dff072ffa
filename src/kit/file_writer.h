#pragma once
// Writing an output file whole, never waiting without end and without hurting a file the program
// holds or what protects a file.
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
// - The program's own standard output or error, named through links (/dev/stdout, /dev/stderr,
//   /dev/fd/1, /proc/self/fd/2, the same under the process number), is written through that very
//   descriptor, whatever it is (terminal, file, pipe of any owner): after what the program wrote
//   there so far and before what it writes later. Its flags stay as they are. Other descriptor
//   numbers are not written through: they may be the loaded terrain or the window connection.
//   A file the program holds mapped is refused here too. An output closed at start is held by a
//   descriptor that cannot be written (kit/standard_descriptors.h): the write fails there, and
//   nothing is written anywhere.
// - Anything else (a named pipe, a device) is opened by its path without waiting: a pipe without
//   a reader and a directory are refused at once.
// A pipe gets the whole text, however large, while its reader takes it; the writer waits
// meanwhile (serving the display) and fails when the reader takes nothing for the stall limit
// or goes away, which then may have received part of the text. It never raises SIGPIPE, also
// not through the program's buffered output that it flushes before writing its own output. The
// stall limit is for pipes: a terminal its user stopped (Ctrl+S) holds the writer, as it holds
// any program writing there, until it is started again (Ctrl+Q).
//
// Set-id bits: a write clears them unless the writer may keep them. A replaced file is given its
// mode once its text is written; the owner writing in place gives them back; a file of another
// owner written in place loses them, as the system decides.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace kit {

// How long a pipe's reader may take nothing before the write fails.
inline constexpr std::chrono::milliseconds pipe_stall_limit{5000};

// Writes what `content` puts into its stream to path; true when every byte was written and the
// file was closed (and, for a replaced file, renamed into place). `content` must not throw; a
// failure it sets on the stream fails the write before any file is touched.
bool write_file(const std::string& path, const std::function<void(std::ostream&)>& content,
                std::chrono::milliseconds stall_limit = pipe_stall_limit);

// Writes text, made beforehand, to path the same way.
bool write_file(const std::string& path, const std::string& text,
                std::chrono::milliseconds stall_limit = pipe_stall_limit);

}  // namespace kit
