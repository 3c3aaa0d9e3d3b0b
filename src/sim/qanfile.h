#pragma once
// The QAN object animation file, read whole before anything is made of it. QAN files arrive inside downloaded
// packs, so the reader checks every count and length against the bytes present, and refuses names that could
// reach outside the animation set they will name: a file is either read completely or refused with a message.
//
// Layout (little-endian): "QAN ", an unread word, version 256, the number of anim blocks (at least 1), the set
// name (NUL-ended, at most 259 characters). Each anim block: "ANIM", an unread word, four flag bytes (position,
// rotation, scale and visibility samples follow), the target path (NUL-ended, at most 259 characters), then a
// sample block for every flag that is set, in that order: its id ("POSS", "ROTS", "SCLS", "VISS"), an unread
// word, the sample count n and n samples (time in seconds, then x y z; x y z w; scale; a visibility byte).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sampletrack.h"

namespace sim {

inline constexpr uint32_t QanVersion = 256;

// One anim block: the lists of the sample blocks it had (null for the others).
struct QanBlock {
    std::string target;
    SampleListPtr position;   // three values: x, y, z
    SampleListPtr rotation;   // four values: x, y, z, w
    SampleListPtr scale;      // one value
    SampleListPtr visibility; // one word: 1 visible, 0 hidden
};

struct QanFile {
    std::string setName;
    std::vector<QanBlock> blocks;
};

namespace qanerror {
inline constexpr const char* HeaderId = "ERROR: CObjAnimManager2::LoadQANFromStream(): invalid qan-header id!";
inline constexpr const char* Version =
    "ERROR: CObjAnimManager2::LoadQANFromStream(): qan versions != 1.00 are not supported!";
inline constexpr const char* NoBlocks = "ERROR: CObjAnimManager2::LoadQANFromStream(): no anim blocks found!";
inline constexpr const char* Truncated = "ERROR: CObjAnimManager2::LoadQANFromStream(): unexpected end of file!";
inline constexpr const char* SetName = "ERROR: CObjAnimManager2::LoadQANFromStream(): invalid set name!";
inline constexpr const char* AnimBlockId = "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid animblock id!";
inline constexpr const char* PosBlockId =
    "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid possampleblock id!";
inline constexpr const char* RotBlockId =
    "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid rotsampleblock id!";
inline constexpr const char* SclBlockId =
    "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid sclsampleblock id!";
inline constexpr const char* VisBlockId =
    "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid vissampleblock id!";
inline constexpr const char* SplineName = "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): invalid spline name!";
inline constexpr const char* BadNumber =
    "ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): sample is not a finite number!";
} // namespace qanerror

// Whether the text can name one object below another and nothing else: not empty, no "/" or "\", not "." or
// "..". Set names, and in spline files the block paths (which name the templates), must be such names.
bool IsPlainObjectName(std::string_view name);

// Reads the whole file. In a spline file (splines) every target path names a template of the set, so each must
// be a plain object name and no two may be equal. On failure `file` holds nothing and `error` says why.
bool ParseQan(std::span<const uint8_t> bytes, bool splines, QanFile& file, std::string& error);

} // namespace sim
