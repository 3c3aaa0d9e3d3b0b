#pragma once
// The classes of the user-interface area.

namespace ui {

// Supplies the implementations of the menu classes ("cmenuelement" to "cmenuscroller", "cmenumgr2",
// "cmenucoloranim", "cmenutransanim"); call before the kernel registers its classes.
void InstallUiClasses();

} // namespace ui
