// The script commands of "cmenucoloranim" and "cmenutransanim".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "ui/menuanim.h"

namespace ui {

core::CommandTable CMenuColorAnim::Commands() {
    using enum core::Mark;
    // The signature and help text follow AddSample's parameters, so they change together. Static
    // storage lets the rows outlive the call.
    static const core::CommandDef rows[] = {
        {"addcolorsample", "v:fi", "ATCO", core::Call<&CMenuColorAnim::AddSample>,
         "addcolorsample 'time (float)' 'color (int)' ", LevelObjects},
    };
    return rows;
}

core::CommandTable CMenuTransAnim::Commands() {
    using T = CMenuTransAnim;
    using enum core::Mark;
    // Scripts give times in milliseconds and angles in degrees; the bound methods convert them.
    // Successive addtranssample offsets add up, while addrotsample angles and addscalesample
    // factors are measured from the start of the animation.
    static const core::CommandDef rows[] = {
        {"addtranssample", "v:fff", "ATRA", core::Call<&T::AddTranslation>,
         "addtranssample 'time (float)' 'x (float)' 'y (float)' ", LevelObjects},
        {"addrotsample", "v:ff", "AROT", core::Call<&T::AddRotation>, "addrotsample 'time (float)' 'angle (float)' ",
         LevelObjects},
        {"addscalesample", "v:fff", "ASCL", core::Call<&T::AddScale>,
         "addscalesample 'time (float)' 'x (float)' 'y (float)' ", LevelObjects},
    };
    return rows;
}

} // namespace ui
