// Every engine command, walked in the class registry as the game registers it and among the engine's own Tcl
// commands, against the list below of what code from another machine (a host's remote Tcl, a downloaded level's
// scripts) may run: "open" ones on any object, as a level's own scripts do, "level" ones only on the objects that end
// with the level, and "closed" ones never, each with the one word of why (nothing could put back what it does: the
// player's files, settings, profile, progress or name, the display, the input devices, this machine's role in the
// game, machines outside the match). A row that gives no mark is closed as "unmarked". A command is added, opened,
// closed or moved from one list to another in its row and here together: one the engine marks otherwise than listed
// here fails, a new one too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/commandprototype.h"
#include "core/kernel.h"
#include "everyclass.h"

namespace {

// One row of the list: a class and its commands split by mark. The fields point at string
// literals, which live as long as the program, so the test can keep pointers to rows. A list with
// no commands is written as an empty literal and not left null, because Sorted builds a string
// stream from the pointer.
struct Marked {
    // The key that joins a row to the engine's side. It has to equal the name in core::ClassList
    // letter for letter: a mistyped one fails twice, once as a listed class without commands and
    // once as a class that is not listed.
    const char* className; // "" for the engine's own Tcl commands
    // Words separated by blanks, in any order, since both sides are sorted before they are
    // compared. Neighbouring literals are glued together by the compiler with nothing between
    // them, so each piece but the last needs its blank at the end: "isa" followed directly by
    // "isinstanceof" would become the single word "isaisinstanceof" and fail the comparison.
    const char* open;
    // The engine gives a command one mark, so within a row its name belongs in just one of the
    // three lists. A name left behind here after moving to another list fails, as does one written
    // twice, because duplicates are kept when the words are sorted.
    const char* level;
    // The command and its reason form one word with no blank around the colon, as in "exit:role".
    // The reason must be the word that core::RowOf gives for the command's mark, so a change of
    // reason alone has to be made here too.
    const char* closed; // "command:reason"
};

// Rows may stand in any order, but a class may have just one, and a class without commands must
// have none. A row covers the commands in that class's own table, so a name can come back in
// several rows and be marked differently in each: "init" is on the level's objects for cbase, open
// for cnetclient and closed as "role" for cnetserver. Changing one of them leaves the others as
// they are.
const Marked List[] = {
    {"", "create exists log logerr loginf logwrn mem objs puts script stats template vector version with", "delete",
     "exit:role"},
    {"cbase",
     "getclass getclassnum getcmds getfullname getid getinstancenum getname getpred getsucc isa "
     "isinstanceof",
     "clrevents delayevent event init initall onevent setid setname syncevent", ""},
    {"cmemmgr", "stats", "", ""},
    {"ctclmanager", "clrcache getstats getver setcache setpath", "", ""},
    {"cvar", "", "getb getf geti geto gets gettype setb setf seti seto sets", ""},
    {"cconsole", "hide print show stretch", "", ""},
    {"crenderdev",
     "addnoshrink fadefrom fadeto fillmode fog getdisplaymodes getpsversion getresx getresy getsubtitles "
     "hasanisofilt hasantialias lighting loadandregtextures loadtexture reloadtextures setambient "
     "setantialiasing setbackbufferscale setcubeenvmap setpath setpresentinterval setshdcolor setshddist "
     "setsphericalenvmap showsubtitle stats texcount",
     "", "init:display setsubtitles:profile texres:display"},
    {"cgamemgr",
     "clearmem exitlevel getautocenter getctrlsetting getfreemissions getfreeshowrooms getgamevar gethelp "
     "getinvertaxis getjetprofi getkeyname getlanguage getlastmissionplayed getsavegamename getsubtitles "
     "resetcontinues restartlevel setlanguage setloadingcaption setloadingscreen setloadingtext "
     "setstartlevelname setsubtitles",
     "",
     "addmission2:progress addmission:progress addshowroom:progress clearmission:progress exitmenu:role "
     "setautocenter:profile setctrlsetting:profile setfreemissions:progress setfreeshowrooms:progress "
     "sethelp:profile setinvertaxis:profile setjetprofi:profile setmaxcontinues:profile startlevel:role"},
    {"cfilemgr", "showprogress", "", "findfile:files savetofile:files"},
    {"clevelmgr", "restartlevel showfeeler showshadow showsoundsrc showtrigger",
     "checkpoint clrstatevar clrstatevarcount createlevelstate createstatevar decstatevarcount "
     "fadetimescale getgamevar getleftxaxis getleftyaxis getrightxaxis getrightyaxis getstatevar "
     "getstatevarcount handleinput incstatevarcount isrealtimeseq isrunning loadstatevar loadstatevars "
     "missionfailure missionfailure2 missionsuccessful missionwon realtimeseq savestatevar savestatevars "
     "setaveragefog setfogcolor0 setfogcolor1 setfogstart setgamevar setinputevents setmsgcolor "
     "setmsgcolor1 setmsgcolor2 setmsgcolor3 setmsgscale1 setmsgscale2 setmsgscale3 setplayer setshowroom "
     "setstatevar setstatevarcount settimescale setupdateworld setview showlight showmsg showmsg1 showmsg2 "
     "showmsg3 showmsgbox showparticle updatecontainers",
     "captureframes:files savescreenshot:files"},
    {"cinputmgr", "activaterumble addeffectstate createeffect getdevicelist isrumbleactive starteffect stopeffect", "",
     "changedevice:input setinputdevice:input setinputselection:input"},
    {"cqodmgr", "", "loadqod setpath", ""},
    {"cobjanimmgr", "", "load loadsplines setpath", ""},
    {"cfsm", "", "collectstates getcurrentstate gethost getstatenum hostcmd setcurrentstate", ""},
    {"cfsmstate", "", "addstatetransition hostcmd", ""},
    {"cobj", "",
     "activate activateall activatehealth attachanim attachctrl2 copypos copyrot ctrlcmd detachanim "
     "detachctrl2 fadeanimtimescale getanimlength getanimrepeattype getcollmask getcolltype getctrls2 "
     "getcurrentanimtime getfrontv gethealth gethealthctrls gethealthpts getheight getpos getposv getrot "
     "getscale getsidev getupv getvis hascoll heapreturn heapreturn2 heapset heapset2scene heapsetd "
     "heapsetd2scene heapsetid isactive isanimactive iscollnode isheaproot move playanim replace resetanim "
     "rip ripposoff rotate rotateq setallctrl2pts setanim2none setanimplaydir setanimrepeattype "
     "setanimtimescale setappflg setbvcoll setcoll setcollmask setcollnode setcolltype setcv setdiry "
     "setheight setnet setpos setposv setreflected setrot setscale setshdcast setshdquality setshdrecv "
     "setstaticshadedall setvis setvisall setw showbox showboxall showbv showbvall showsphere "
     "showsphereall stopanim",
     ""},
    {"cviewer", "",
     "getconsiderheightflag getflybydist getfocusdist getfocusdistcurrent getfov getfovcockpit getfovmax "
     "getfovmin getfovstore gethookinertiaflag getinterpolfocusdist getinterpolturnviewdistb "
     "getinterpolturnviewflag getlink getshakeflag getshaketime getshakevalv getsmartviewoffsetv "
     "getturnviewinterpoltimepassed getturnviewinterpoltimeremain getturnviewspeed getturnviewupratio "
     "getviewmode getwatchtimings getzoomflag getzoomspeed setconsiderheightflag setflybydist setfocusdist "
     "setfocusdistcurrent setfov setfovcockpit setfovmax setfovmin setfovstore sethookinertiaflag "
     "sethookoffset setinterpolturnviewdistb setinterpolturnviewflag setinterpolturnviewfocusdist "
     "setinterpolturnviewspeed setinterpolturnviewtime setinterpolturnviewupratio setlink setrot "
     "setshakeflag setshaketime setshakevalv setsmartviewoffsetv setturnviewspeed setturnviewupratio "
     "setviewdist setviewmode setviewplane setwatchtimings setzoomflag setzoomspeed watch",
     ""},
    {"csmesh", "", "setqod setqodw setstaticshaded", ""},
    {"ccockpit2", "",
     "activatemap addgoal addmapicon addradarcntr addradarcntr2 cleargoals delradarcntr flashhudwpngroup "
     "flashmapicon geticon getmode ignorezoom linkmapicon setcomcaption setcrosshair setglueborder "
     "setgoaltex sethookoffset sethookoffset2 sethudboostcount sethudcolor sethudcolors sethudtex seticon "
     "setlink setmapiconcolor setmapicontex setmaprect setmaptex setmaptexture setmarkercntr "
     "setmissilecntr setmode setprimgoal setradarcolors setradarexradius setradarradius setscndgoal "
     "setsignalfreq setsignalfreq2 setsignalobj setsignalobj2 setsignalscale setsignalscale2 settex "
     "settexture setweapontex showalways showhud showmapicon",
     ""},
    {"cparticlesysroot", "",
     "addforce setalternateflag setblendtype setdelay setdir setinitdir setlod setloopflag setradius "
     "setrestriction setshader settexture setvariation",
     ""},
    {"cparticlesys", "", "addstate preinit setparams setparticles", ""},
    {"cparticlesys3", "", "addstate preinit setparams setparticles", ""},
    {"cparticlesys4", "", "addemitstate addstate preinit setparams setparticles", ""},
    {"clight", "", "setattenuation setdiffuse setdirection setrange settype", ""},
    {"cglow", "",
     "setattenuation setblendtype setcolor setfalloff sethotspot setphi setsize setsizex setsizey setspin "
     "settexture settheta",
     ""},
    {"cglowcone", "",
     "setblendtype setdistexp setendcolor setendsize setfalloff setglowcount sethotspot setlength "
     "setstartcolor setstartsize settexture",
     ""},
    {"cclmesh", "", "ac addclone setviewf", ""},
    {"caglow", "", "setalignaxis", ""},
    {"cvrmesh", "", "setqod setqodw settex setvmap", ""},
    {"crainmesh", "", "fullsize rainmode reverse setalphas setparams setqod settexture", ""},
    {"cpolystrip", "",
     "fadein fadeout getrestrictedflag getrestrictedplanenormalv reset setblendtype setendcolor setendsize "
     "setforce setmiddlecolor setmiddleratio setmiddlesize setmode setrestrictedflag "
     "setrestrictedplanenormalv setsamplelength setsamplenum setstartcolor setstartsize setstatictexflag "
     "settexrepeat settexture",
     ""},
    {"cpointparticlesys", "", "addstate preinit setparams setparticles", ""},
    {"cstrparticlesys", "", "setaxis setfactor", ""},
    {"cbolt", "", "addcomp setendpos setendposv setobj setsplits settexture setvariation", ""},
    {"clevelmap", "", "addgamepot clrpotlist getground loadmap setambient setrefhgt setrefpot settex showbox", ""},
    {"cwatermap", "",
     "addpatch ap getbumpscale loadmap setanimparam setbumpscale setenvmap setfade setpatchanim "
     "setrefadapt setrefh setrefmask settex settexscale setwavecscale setwavehscale setwaveparam useps",
     ""},
    {"cobjemitter", "",
     "addforce addstate setalternateflag setatrcparam setatrcparam2 setatrcpos setcountflag setdelay "
     "setforcevector setinitdir setinitvol setobjoffset setparams setrotvector setupdatetime setvariation",
     ""},
    {"ctrigger", "", "getactuatingobj getstatus setactuator setactuatorobj", ""},
    {"cboxtrigger", "", "setinrange setoutrange", ""},
    {"cspheretrigger", "", "setinrange setoutrange", ""},
    {"ccylindertrigger", "", "setinrange setoutrange", ""},
    {"cweapon", "", "synchit", ""},
    {"cblast", "", "setcontainer setgenerator setradius setspeed", ""},
    {"cweaponsys", "",
     "addwp addwp2 addwp3 fire getcapacity getmaxcapacity getrailflag reload setautoreloadcount "
     "setautoreloadtime setcapacity setcapacitylink setforecast setgeneratorroot setmaxcapacity "
     "setmuzzleparams setmuzzleparams2 setplayerforecast setrailflag settexture",
     ""},
    {"cctrl2", "", "activate delayevent editor getobj init isactive objcmd", ""},
    {"chealthctrl2", "",
     "activatehealth addevent addhealthevent dechealthpts delhealthevent delhitgenerator getcolldir "
     "getcolldist getcollnode getcollnodepath getcollobj getcollobjpath getcollpoint getgenerator "
     "gethealthpts gethealthtype gethitgenerator resethealthpts sethealthpts sethealthptsimm "
     "sethealthrefresh sethealthscale sethealthtype sethitgenerator setpoints settype",
     ""},
    {"cglowctrl2", "", "addsample addsample2 repeattype setplaydir settimescale", ""},
    {"ccoronactrl2", "", "addsample addsample2 repeattype setplaydir settimescale", ""},
    {"clightctrl2", "", "addsample repeattype setplaydir settimescale", ""},
    {"cphysicsctrl2", "",
     "getlinvelv setangforce setangvel setangvelmax setkda setkdl setkfa setlinforce setlinforceworld "
     "setlinvel setlinvelmax setlinvelworld setmass setmassdist",
     ""},
    {"cweaponctrl2", "",
     "gettargetobj getwpgenerator setfocusangle setfocusstrew setgenerator setguideddelay setguidedflag "
     "sethitpoints sethomingboost setlifetime setmapcoll settargetobj setturnspeed setviewangle "
     "setwpgenerator",
     ""},
    {"cplayerctrl2", "",
     "activate addweaponsys attachanim delwgfocuscontainer forcefire getaftburnflag getaftburntime "
     "getcurrentweapongroup getcurrentweaponsys getflightmode gethit gethovermodeonlyflag "
     "gethovernormalizeflag gethyawacc gethyawmax getjetmodeonlyflag getjyawacc getjyawmax "
     "getkeeplockrange getplayerid getprimchargetime getproficontrolflag getscndchargetime "
     "getseencontainerobj gettarget gettargetlocked groupweaponsys handleinput handleinput2 "
     "resetchargetimes respawn seecontainerobj seeobject selectclosesttarget setaftburnflag setaftburntime "
     "setanimplaydir setanimrepeattype setanimtimescale setcollsafecontainer setconsiderheightflag "
     "setcontainertarget setcurrentweapongroup setdest setfireability setflightmode setfocuscontainer "
     "sethforcelift sethforcepitch sethforcereturn sethforceroll sethforceslope sethforcestrafe "
     "sethforceyaw sethit sethooklimithoriz sethooklimitvert sethoverheightmax sethoverheightmin "
     "sethovermodeonlyflag sethovernormalizeflag seththrust sethyawacc sethyawmax setinputmodel "
     "setjetmodeonlyflag setjforcepitch setjforcereturn setjforceroll setjforceyaw setjratiorp setjthrust "
     "setjyawacc setjyawmax setkeeplockrange setlowyawlimit setpitchlimits setproficontrolflag "
     "setsecondarylaserchargetime setsecondarylaserprojectilenum setseecontainer settargetcontainer "
     "settargetrange setupyawlimit setviewangle setviewdist setwgfocuscontainer setwstolerance "
     "unlocktarget",
     ""},
    {"caictrl2", "",
     "addfsm addwaypoint addweaponsys calcinterpoltime findattacker findbreakdest findcirclestrafedir "
     "findclosestwaypoint findescapedest forcefire forcefiretarget fsmcmd getadapttargetheightflag "
     "getbasepoint getbasepointv getbehaviour getcheckfeelersflag getcollavoidcontainer getcollavoidrange "
     "getconsiderheightflag getcurrentweaponsys getescortrange getfeelerlength getflightmode gethit "
     "getjetheightmax getlift getlongrangefireflag getpilot gettargetcontainer gettargetobj gettargetposv "
     "gettargetrange getwaypointindex groupweaponsys islastwaypoint seeobject selectbehaviour "
     "selectclosestescort selectclosesttarget selectclosesttargetinrange setadapttargetheightflag "
     "setbasepoint setbasepointv setcheckfeelersflag setcollavoidcontainer setcollavoidrange "
     "setconsiderheightflag setcontainerescort setcontainertarget setcurrentwgroup setdest setdestobj "
     "setdestv setescortcontainer setescortrange setfeelerlength setfireability setfirerange setflightmode "
     "sethforcelift sethforcepitch sethforcereturn sethforceroll sethforceslope sethforcestrafe "
     "sethforceyaw sethit sethoverheightmax sethoverheightmin seththrust setinterpolendpos "
     "setinterpolendposv setinterpolendrot setinterpolendspeed setinterpoltime setjetheightmax "
     "setjforcepitch setjforcereturn setjforceroll setjforceyaw setjratiorp setjthrust setlift "
     "setlongrangefireflag setpilot settargetcontainer settargetrange setviewangle setviewdist "
     "setwaypointindex setwaypointrange setwstolerance",
     ""},
    {"cgunctrl2", "",
     "addfsm addfsmdata addweaponsys assignbarrel assignmount assignturret assignweaponsys "
     "collectweaponsys findattacker forcefire fsmcmd gettargetcontainer gettargetobj gettargetposv "
     "seeobject selectbehaviour selectclosesttarget selectclosesttargetinview setconsiderheightflag "
     "setcontainertarget setdelayonfire setfireability setmountlimit setmounttolerance setmountviewangle "
     "setrange setroundcount setroundvar settargetcontainer setturnspeed setturretlimit setturrettolerance "
     "setturretviewangle setwstolerance",
     ""},
    {"cplayergunctrl2", "",
     "getautofireflag getmountturnacc getseencontainerobj getturretturnacc getviewrestrictflag "
     "getviewrestrictfocusdist seecontainerobj seeobject setautofireflag setfocuscontainer "
     "sethooklimithoriz sethooklimitvert setmountturnacc setturretturnacc setviewangle setviewdist "
     "setviewrestrictflag setviewrestrictfocusdist setviewrestrictmountvals setviewrestrictturretvals",
     ""},
    {"cobjanimctrl2", "",
     "addpossample addrotsample addsclsample addvissample clearsamples fadetimescale getanimlength "
     "getcurrentanimtime getrepeattype gettimescale loaddata referencesampledata repeattype reset savedata "
     "set2none setplaydir settimescale",
     ""},
    {"csplineanimctrl2", "", "getlinvelv getprogress gettimescalestore goto settimescale setturn", ""},
    {"coffsetctrl2", "", "rot setlink setmask setoffset setrot", ""},
    {"cfovctrl2", "", "addsample repeattype setplaydir settimescale", ""},
    {"cobjcontainer", "",
     "activateallobjs addobj copy delallobjs delnonactiveobjs delobj forallobjs foreachobj getactiveobjs "
     "getclosestobj getindexedobj getrandomobj getsize iselement showcontent",
     ""},
    {"cobjhealthcontainer", "",
     "addhealthevent addobj delhealthevent delobj forallctrls foreachctrl gethealth getmaxhealthobj "
     "getminhealthobj",
     ""},
    {"cobjaicontainer", "", "addobj forallctrls foreachctrl", ""},
    {"cobjguncontainer", "", "addobj forallctrls foreachctrl", ""},
    {"cvideoplayer", "",
     "addentry addgroup addgroup2 addmsg addsubtitle clearentry clearqueue clearsubtitles getvolcomseq "
     "isplaying playcomseq playcutscene playgroup setcomseq setpath showinfo stopcomseq",
     "setvolcomseq:profile"},
    {"ccorona", "",
     "setattenuation setblendtimes setcolor setculling setfalloff sethotspot setphi setsize setsizex "
     "setsizey settexture settheta setvistestsize",
     ""},
    {"csoundmgr", "",
     "callsub getheadphones getvolmsc getvolsfx loadstreamingwavebank loadwavebank playsound "
     "playsoundlooped setenveffect setenveffect2 setpath setscript setstreampacketsize showinfo "
     "showstreaminfo stopsound strmclr strmclrqueue strmfadein strmfadeout strmplay strmqueue strmsetvol "
     "strmstop",
     "setheadphones:profile setvolmsc:profile setvolsfx:profile"},
    {"csoundsrc", "",
     "reset setconeangles setconeoutvol setdopplerfactor setloop setminmaxdist setpitch setpitchfactor "
     "setrollofffactor setsound setvol setvolfactor usephysics",
     ""},
    {"cheapmgr", "", "actualentrycount addheapentry addheapentry2 delheapentry getinfo maxentrycount setheapentrytimes",
     ""},
    {"cfeeler", "", "setdist", ""},
    {"cconfiginfo", "", "", "readscript:files writescript:settings"},
    {"cnetmgr",
     "bc getleveldesc getplayerid getplayername getplayernameid getplayerobjid getservername getservers isserver "
     "setleveldesc setservername",
     "", "searchservers:peers setmultiplay:role setplayername:name"},
    {"cbasewindow", "", "setbackcolor setbacktex setbacktexrect setpos setsize show", ""},
    {"ctextwindow", "", "print setfade setlines setshow settextcolor", ""},
    {"ctabwindow", "", "print setgrid settab settextalign settextcolor showgrid tabprint", ""},
    {"cnetserver", "addsyncobj enablejoin getclientnum remsyncobj setclientmax setservername", "", "init:role"},
    {"cnetclient", "init ready showservers", "",
     "connect:peers disconnect:peers ping:peers say:peers search:peers sync:peers"},
    {"cnetplayer", "",
     "getdeaths getfrags getplayergroup getplayerid getplayername getpoints setdeaths setfrags setpoints "
     "showallnames",
     ""},
    {"cwaveanimctrl2", "", "setscale", ""},
    {"cmenuelement", "",
     "getaddbool getaddstring getheight getlabeltext getlabelwidth getwidth getxpos getypos getzvalue "
     "isclicked isvisible playcoloranim playtransanim rotate scale setactive setactiveall setaddbool "
     "setaddstring setbackcolor setblendtype setborder setlabelcolor setlabeldrawflags setlabelfont "
     "setlabelpos setlabeltext setlabeltextvis setlabeltextvisall setpassivetex setpivot setpos "
     "setrotation setscale setsize setvisall setvisible setzvalue",
     ""},
    {"cmenuielement", "",
     "getkeynavigationelement getlastkey getlastkeycode hasfocus isactive setactivetex setdownelement "
     "setleftelement setovertex setrightelement setupelement takefocus",
     ""},
    {"cmenubutton", "", "setclicktex", ""},
    {"cmenutogglebutton", "", "istoggled setallowtoggle settoggle", ""},
    {"cmenuinputselector", "",
     "getattachedinput getattachedkeyname getgameaction restoreoldinput setattachedinput setaxisallowed "
     "setgameaction",
     ""},
    {"cmenuslider", "",
     "addsliderfillcolor decslidervalue getslidercurrentvalue getslidermaxvalue getsliderminvalue "
     "incslidervalue setdrawhorizontal setfaderclicktex setfadercolor setfaderlineend setfaderlinestart "
     "setfadernormtex setfaderovertex setfadersize setslidercurrentvalue setsliderfillcolor "
     "setsliderfilldraw setsliderfillpos setsliderfillsize setslidermaxvalue setsliderminvalue "
     "setsmoothfader",
     ""},
    {"cmenutextfield", "",
     "addline cleartext getcaretposx getcaretposy getlinenumber getlinetext getselectedline getslidermaxx "
     "getslidermaxy gettext ismultiline setcaretblendtype setcaretcolor setcaretpos seteditable "
     "setlegalchars setlineselect setlinetext setlsovercolor setlsselectedcolor setmaxcharcount "
     "setmultiline setselectedline settext settextareapos settextareasize settextblendtype settextcolor "
     "settextdrawflags settextfont settextoffset settextoffsetx settextoffsety",
     ""},
    {"cmenuscroller", "",
     "addviewportchild getspslidermaxx getspslidermaxy getspsliderminx getspsliderminy removeviewportchild "
     "setdrawhorizontal setspoffset setspoffsetx setspoffsety setviewportpos setviewportsize",
     ""},
    {"cmenumgr2", "getactualprofile getgamelist isstartedfirsttime",
     "buildgamelist clearmessagebox setattractmode setinputfocus setmessagebox setmousecursor setroot",
     "deleteprofile:profile loadprofile:profile newprofile:profile saveprofile:profile"},
    {"cmenutransanim", "", "addrotsample addscalesample addtranssample", ""},
    {"cmenucoloranim", "", "addcolorsample", ""},
    {"ccollmgr", "", "debug hascoll mask setcoll", ""},
};

// The names, sorted and joined by one blank.
std::string Sorted(std::vector<std::string> names) {
    // The vector is a copy, so sorting it leaves the caller's names in the order they were
    // collected. Sorting is what makes the result independent of the order in the engine's tables
    // and in the rows above. Equal names end up side by side and are both kept, so a duplicate on
    // one side shows up as a difference.
    std::sort(names.begin(), names.end());
    std::string text;
    // The blank goes in front of each name but the first, so there is none at either end to upset
    // the comparison. For example, "stats" and "clrcache" give "clrcache stats". No names at all
    // give an empty text, the same as an empty list in a row.
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The overload for the lists written in the rows. It cuts the text into words and hands them to
// the vector version, so that the listed side and the engine's side are put in order and joined by
// the same code and can be compared as plain strings.
std::string Sorted(const char* words) {
    std::istringstream in(words);
    std::vector<std::string> names;
    // Extraction skips any run of white space, so an extra blank where two literals meet does no
    // harm. The loop ends at the first extraction that finds no word, which for an empty list is
    // the very first one.
    for (std::string name; in >> name;)
        names.push_back(name);
    return Sorted(names);
}

// The test gathers the engine's marks by class, indexes the rows by class, checks that both sides
// name the same classes and then compares the three lists of each class. Most checks are the kind
// that lets the test go on, so one run can report many differences. The fatal ones stand where
// going on would use a null pointer or an iterator at the end.
TEST(CommandMarks, EachCommandIsMarkedAsTheListSays) {
    // Installed before the kernel is built, so that its registry can give a descriptor for each
    // name in core::ClassList further down. A listed class that is not installed here stops the
    // test at that lookup.
    varno::InstallEveryClass();
    core::Kernel kernel;
    // Everything after this asks the kernel for its objects, so a kernel that did not come up ends
    // the test here with its own error text instead of a long run of misleading differences.
    ASSERT_TRUE(kernel.Ok()) << kernel.Error();
    // What the engine marks, by class: the open ones, those on the level's objects and the closed ones with their
    // reasons, a command without a mark among them as "unmarked".
    struct Marks {
        // The engine's counterpart of a row, with the names in the order they were met. Entries of
        // the closed list already carry their reason, in the same "command:reason" form that the
        // rows use.
        std::vector<std::string> open, level, closed;
    };
    // An entry appears when the first command of a class is noted, so a class without commands
    // never gets one, and a row written for it fails below. The map is ordered by name, so
    // differences are reported alphabetically, starting with the engine's own commands under the
    // empty name.
    std::map<std::string, Marks> engine;
    // Both sources of commands, the built-in ones and the class tables, go through this one
    // function, so they are sorted into the lists by the same rule. It holds the map by reference
    // and adds to it with each call.
    const auto note = [&](const std::string& className, const std::string& name, core::Mark mark) {
        // Just two marks lead to the open and level lists. Whatever else a command carries, a mark
        // added to the enumeration later included, falls through to the closed list under its own
        // word. A built-in such as "exit" is noted there as "exit:role", and a command that nobody
        // marked as its name followed by ":unmarked".
        if (mark == core::Mark::Open)
            engine[className].open.push_back(name);
        else if (mark == core::Mark::LevelObjects)
            engine[className].level.push_back(name);
        else
            engine[className].closed.push_back(name + ":" + core::RowOf(mark).word);
    };
    // Built-in commands belong to no class and are kept under the empty name, which is also the
    // className of the first row in the list.
    for (const core::BuiltinCommand& command : core::BuiltinCommands())
        note("", command.name, command.mark);
    // The walk goes by the names in core::ClassList, so a class that joins that list is covered
    // here without a change to the loop. It then needs a row of its own as soon as it has a
    // command.
    for (const core::ClassEntry& entry : core::ClassList) {
        core::CClassDescriptor* d = kernel.Objects().GetClass(entry.name);
        // Fatal because the descriptor is used in the next statement. The message names the class
        // that is in the list but not in the registry.
        ASSERT_NE(d, nullptr) << entry.name;
        // The table pointer may be null, and such a class is passed over without an entry in the
        // map. Looping over the table without this check would dereference the null pointer.
        if (d->CommandsByName() != nullptr)
            for (const auto& [name, proto] : *d->CommandsByName())
                note(entry.name, name, proto->mark);
    }
    // Rows indexed by class name for the lookups below. The pointers lead into the constant array
    // above, which does not move or go away while the test runs.
    std::map<std::string, const Marked*> listed;
    for (const Marked& row : List)
        EXPECT_TRUE(listed.emplace(row.className, &row).second) << "listed twice: " << row.className;
    // One direction of the match: a row whose class has left the engine, or has lost its last
    // command, is reported here. The loop after it starts from the engine's classes and would pass
    // such a row by unnoticed.
    for (const auto& [className, row] : listed)
        EXPECT_TRUE(engine.contains(className)) << className << ": listed, but the engine has no commands of it";
    // The other direction: each class in which the engine has commands must have a row, and the
    // three lists must agree. A command that moves from one list to another shows up as two
    // differences. If "ping" of cnetclient were opened, the open list would have "ping" too many
    // and the closed one would miss "ping:peers".
    for (const auto& [className, marked] : engine) {
        const auto it = listed.find(className);
        // Fatal because the iterator is dereferenced below. The test ends at the first class
        // without a row, so the classes that come after it in the alphabet are not compared until
        // that row has been added.
        ASSERT_NE(it, listed.end()) << className << ": its commands are not listed";
        EXPECT_EQ(Sorted(marked.open), Sorted(it->second->open)) << className << ", open";
        EXPECT_EQ(Sorted(marked.level), Sorted(it->second->level)) << className << ", on the level's objects";
        // The reasons are part of the compared text, so a command that stays closed but changes
        // from "profile" to "files" fails here although its name is still listed.
        EXPECT_EQ(Sorted(marked.closed), Sorted(it->second->closed)) << className << ", closed";
    }
}

} // namespace
