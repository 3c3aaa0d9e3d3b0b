# A scene tree built by a script: children carried by their parent's transforms, controllers run every frame,
# most recently attached first, and the template events of their instances.
proc pos {path} { return [format "%.2f %.2f %.2f" {*}[$path.getpos]] }

create cscene /gfx/scene
create cobj /gfx/scene/ship
create cobj /gfx/scene/ship/wing
/gfx/scene/ship/wing.setpos 10 0 0
/gfx/scene/ship.setpos 0 0 100
tcl_puts "wing: [pos /gfx/scene/ship/wing]"
/gfx/scene/ship.rotate {0 90 0}
tcl_puts "turned wing: [pos /gfx/scene/ship/wing]"
/gfx/scene/ship.setscale 2
tcl_puts "scaled wing: [pos /gfx/scene/ship/wing]"

create ctestctrl2 /ctrl/engine
create ctestctrl2 /ctrl/radar
/ctrl/engine.onevent init {tcl_puts "init engine on [getobj]"}
/ctrl/engine.onevent update {lappend ::order engine; objcmd {move {0 0 5}}}
/ctrl/radar.onevent update {lappend ::order radar}
/ctrl/engine.onevent exit {tcl_puts "exit engine on [getobj]"}
/gfx/scene/ship.attachctrl2 /ctrl/engine
/gfx/scene/ship.attachctrl2 /ctrl/radar
tcl_puts "controllers: [/gfx/scene/ship.getctrls2]"

set ::order {}
runner_load
tcl_puts "after load: $::order"
runner_frame 0.02
runner_frame 0.02
tcl_puts "order: $::order"
tcl_puts "ship: [pos /gfx/scene/ship]"
delete /ctrl/engine
tcl_puts "left: [/gfx/scene/ship.getctrls2]"
