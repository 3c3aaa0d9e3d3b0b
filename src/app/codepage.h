#pragma once
// The code-page conversion lives with the script commands (core/codepage.h); app code names it here.
#include "core/codepage.h"

namespace app {

using core::Utf8ToWindows1252;
using core::Windows1252ToUtf8;

} // namespace app
