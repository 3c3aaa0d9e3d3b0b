/*
 * Decodes a QWM water file in the order tag, header, records, filling a local QwmFile that
 * replaces the caller's only after the last check has passed.
 */
#include "water/qwmfile.h"

#include <cmath>

#include "platform/common/bytereader.h"

namespace world {

namespace qwmfile {

bool Refuse(std::string& error, const char* text) {
    error = text;
    return false;
}

} // namespace qwmfile

bool ParseQwm(std::span<const uint8_t> bytes, QwmFile& file, std::string& error) {
    platform::ByteReader in(bytes);
    uint32_t unread = 0, version = 0, count = 0;
    if (!in.Tag("QWM "))
        return qwmfile::Refuse(error, "not a QWM file (magic)");
    if (!in.U32(unread) || !in.U32(version) || !in.U32(count))
        return qwmfile::Refuse(error, "the header is cut short");
    if (version != QwmVersion)
        return qwmfile::Refuse(error, "the version is not 256");
    // This comes before the resize, so a large count in a short file is refused without allocating
    // its records.
    if (!in.Fits(count, QwmRecordBytes))
        return qwmfile::Refuse(error, "the patch records are cut short");
    QwmFile read;
    read.patches.resize(count);
    // The single reads go untested here; in.Ok() after the loop answers for them together.
    for (QwmPatch& patch : read.patches) {
        in.U32(patch.x);
        in.U32(patch.z);
        in.F32(patch.height);
        for (uint32_t& colour : patch.colours)
            in.U32(colour);
        if (!std::isfinite(patch.height))
            return qwmfile::Refuse(error, "a patch height is not a finite number");
    }
    if (!in.Ok())
        return qwmfile::Refuse(error, "the patch records are cut short");
    file = std::move(read);
    error.clear();
    return true;
}

} // namespace world
