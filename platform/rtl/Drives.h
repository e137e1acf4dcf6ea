// Drives. A name that starts with one backslash and no drive ("\Datos.roc") means a file in the
// root folder of the drive that holds the current directory. Here a drive is a mounted
// filesystem: the root of the current drive is the mount point, from /proc/self/mountinfo, of
// the filesystem that holds the process's current directory. KW_DRIVE_ROOT names another folder
// to stand for it (a test's temporary folder, a log folder of one's choice).
#pragma once

#include <string>
#include <string_view>

#include "rtl/AnsiString.h"

namespace rtl {

// The root folder of the current drive (UTF-8, no trailing slash except for "/"): KW_DRIVE_ROOT
// when set, else the mount point holding the current directory. Raises EInOutError (error 3)
// when the current directory no longer exists.
std::string CurrentDriveRoot();

// The mount point (as /proc/self/mountinfo spells it, escapes decoded) of the mount that holds
// the absolute, canonical path: the longest mount point that is the path or one of its parent
// folders; of equal ones the last, which lies on top. "/" when no line matches.
std::string MountPointOf(std::string_view mountinfo, std::string_view path);

// True for a name of the form "\folder\file": rooted, without a drive letter or "\\server".
bool IsDriveRelative(std::string_view name);
// The system path of such a name: the drive root followed by the name, backslashes turned into
// slashes. Raises what CurrentDriveRoot raises.
std::string DriveRelativePath(const AnsiString& name);

}  // namespace rtl
