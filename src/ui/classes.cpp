#include "ui/classes.h"

#include "core/classlist.h"
#include "ui/cockpit2.h"
#include "ui/menuanim.h"
#include "ui/menubutton.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/menuscroller.h"
#include "ui/menuslider.h"
#include "ui/menutextfield.h"
#include "ui/services.h"

namespace ui {

void InstallUiClasses() {
    core::SetClassImplementation("cmenuelement", CMenuElement::ClassInit, CMenuElement::ClassFactory);
    core::SetClassImplementation("cmenuielement", CMenuIElement::ClassInit, CMenuIElement::ClassFactory);
    core::SetClassImplementation("cmenubutton", CMenuButton::ClassInit, CMenuButton::ClassFactory);
    core::SetClassImplementation("cmenutogglebutton", CMenuToggleButton::ClassInit, CMenuToggleButton::ClassFactory);
    core::SetClassImplementation("cmenuinputselector", CMenuInputSelector::ClassInit, CMenuInputSelector::ClassFactory);
    core::SetClassImplementation("cmenuslider", CMenuSlider::ClassInit, CMenuSlider::ClassFactory);
    core::SetClassImplementation("cmenutextfield", CMenuTextField::ClassInit, CMenuTextField::ClassFactory);
    core::SetClassImplementation("cmenuscroller", CMenuScroller::ClassInit, CMenuScroller::ClassFactory);
    core::SetClassImplementation("cmenumgr2", CMenuMgr2::ClassInit, CMenuMgr2::ClassFactory);
    core::SetClassImplementation("cmenucoloranim", CMenuColorAnim::ClassInit, CMenuColorAnim::ClassFactory);
    core::SetClassImplementation("cmenutransanim", CMenuTransAnim::ClassInit, CMenuTransAnim::ClassFactory);
    core::SetClassImplementation("ccockpit2", CCockpit2::ClassInit, CCockpit2::ClassFactory);
    // The run's HUD colours, attached once however often this is called; a test puts its own over them.
    static HudColors hudColors;
    static core::ServiceAttachment<HudColors> hudColorsAttached(hudColorsSlot, &hudColors);
}

} // namespace ui
