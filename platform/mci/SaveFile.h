// Saving a device's element to a file without ever turning something else into a file: the
// target is reached through its symbolic links, must be a regular file when it exists, and
// keeps its inode — and with it its mode, owner and other hard links — when it is rewritten.
#pragma once

#include <functional>
#include <string>

#include "mci/Mmsystem.h"

namespace mci {

// Writes the whole file content into the descriptor it is given (a fresh, empty regular file
// open for reading and writing, positioned at 0). Returns false when it could not.
using ContentWriter = std::function<bool(int fd)>;

// Saves what `write` produces at `path` (UTF-8). The content is first written completely into a
// temporary file beside the target; a new target then gets that file under its name, an existing
// one is rewritten in place from it, after its room has been reserved. The temporary file is
// removed on every path out.
// Returns 0; MCIERR_FILE_WRITE when the target (after its links) is not a regular file or the
// links do not end; MCIERR_FILE_NOT_SAVED when the content cannot be written (a full disk, no
// permission, no such folder) — the target is then as it was.
MCIERROR SaveFile(const std::string& path, const ContentWriter& write);

}  // namespace mci
