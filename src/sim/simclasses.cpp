#include "sim/simclasses.h"

#include "core/classlist.h"
#include "sim/effectctrl2.h"
#include "sim/collmgr.h"
#include "sim/feeler.h"
#include "sim/objanimctrl2.h"
#include "sim/objanimmgr.h"
#include "sim/offsetctrl2.h"
#include "sim/splineanimctrl2.h"

namespace sim {

void InstallSimClasses() {
    core::SetClassImplementation("cobjanimmgr", CObjAnimManager2::ClassInit, CObjAnimManager2::ClassFactory);
    core::SetClassImplementation("cobjanimctrl2", CObjAnimCtrl2::ClassInit, CObjAnimCtrl2::ClassFactory);
    core::SetClassImplementation("csplineanimctrl2", CSplineAnimCtrl2::ClassInit, CSplineAnimCtrl2::ClassFactory);
    core::SetClassImplementation("coffsetctrl2", COffsetCtrl2::ClassInit, COffsetCtrl2::ClassFactory);
    core::SetClassImplementation("ccoronactrl2", CCoronaCtrl2::ClassInit, CCoronaCtrl2::ClassFactory);
    core::SetClassImplementation("cglowctrl2", CGlowCtrl2::ClassInit, CGlowCtrl2::ClassFactory);
    core::SetClassImplementation("cfovctrl2", CFovCtrl2::ClassInit, CFovCtrl2::ClassFactory);
    core::SetClassImplementation("clightctrl2", CLightCtrl2::ClassInit, CLightCtrl2::ClassFactory);
    core::SetClassImplementation("ccollmgr", CCollMgr::ClassInit, CCollMgr::ClassFactory);
    core::SetClassImplementation("cfeeler", CFeeler::ClassInit, CFeeler::ClassFactory);
}

} // namespace sim
