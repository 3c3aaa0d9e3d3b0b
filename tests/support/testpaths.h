#pragma once
// Folders of the checkout and of the build that tests read fixtures from (golden pictures, the demo's scripts, the
// assembled demo, the build's tools), found when the test runs rather than compiled in: no object file then carries
// the absolute path of a checkout, so a clone in another folder reuses a compiler cache's objects. The test
// programs lie in <build>/bin; the build's CMakeCache.txt names the source folder.
//
// Test programs name their folders through macros that varno_test_path (cmake/varno.cmake) defines as calls of
// these functions, e.g. GOLDEN_DIR.
namespace testsupport {

// "<source folder>/<relative>" and "<build folder>/<relative>"; the strings live until the program ends. A folder
// that cannot be found ends the program with a message.
const char* SourcePath(const char* relative);
const char* BuildPath(const char* relative);

} // namespace testsupport
