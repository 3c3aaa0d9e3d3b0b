/*
 * Ties twelve script class names to the C++ classes of the menus and the cockpit, handing each
 * registration the Commands() table of that same class, so that scripts can make the objects by
 * name and send them commands. It keeps no state of its own.
 */
#include "ui/classes.h"

#include "core/scriptclass.h"
#include "ui/cockpit2.h"
#include "ui/menuanim.h"
#include "ui/menubutton.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/menuscroller.h"
#include "ui/menuslider.h"
#include "ui/menutextfield.h"

namespace ui {

void InstallUiClasses() {
    // A new class needs its own line here. The string is the name scripts use, so renaming one
    // breaks the scripts that create it.
    core::RegisterScriptClass<CMenuElement>("cmenuelement", {CMenuElement::Commands()});
    core::RegisterScriptClass<CMenuIElement>("cmenuielement", {CMenuIElement::Commands()});
    core::RegisterScriptClass<CMenuButton>("cmenubutton", {CMenuButton::Commands()});
    core::RegisterScriptClass<CMenuToggleButton>("cmenutogglebutton", {CMenuToggleButton::Commands()});
    core::RegisterScriptClass<CMenuInputSelector>("cmenuinputselector", {CMenuInputSelector::Commands()});
    core::RegisterScriptClass<CMenuSlider>("cmenuslider", {CMenuSlider::Commands()});
    core::RegisterScriptClass<CMenuTextField>("cmenutextfield", {CMenuTextField::Commands()});
    core::RegisterScriptClass<CMenuScroller>("cmenuscroller", {CMenuScroller::Commands()});
    core::RegisterScriptClass<CMenuMgr2>("cmenumgr2", {CMenuMgr2::Commands()});
    core::RegisterScriptClass<CMenuColorAnim>("cmenucoloranim", {CMenuColorAnim::Commands()});
    core::RegisterScriptClass<CMenuTransAnim>("cmenutransanim", {CMenuTransAnim::Commands()});
    core::RegisterScriptClass<CCockpit2>("ccockpit2", {CCockpit2::Commands()});
}

} // namespace ui
