#pragma once
// Replacing a file's whole contents so that a crash or a full disk never leaves a torn file: the data goes to
// "<path>.tmp" beside it, is flushed to the storage device, and is then renamed over the old file. A reader
// sees the old file or the new one, never a mix. Any thread; callers confine the path first.
#include <string>
#include <string_view>

namespace platform {

// False when any step fails; the old file is then unchanged and the temporary file removed.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

} // namespace platform
