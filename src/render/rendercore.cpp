/*
 * Stores and logs a failure's text; the constant false suits `return Fail(...)`.
 */
#include "render/rendercore.h"

#include "core/log.h"

namespace render {

bool RenderCore::Fail(std::string text) {
    errorText = std::move(text);
    core::LogPrintf(core::LogLevel::Error, "%s", errorText.c_str());
    return false;
}

} // namespace render
