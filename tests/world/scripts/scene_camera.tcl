# A scene with a camera and lights: the frame's light list holds the directional lights first, then the point
# lights whose range reaches into the view; the camera puts itself on the viewer list.
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
/gfx/scene/viewer_000.setpos 0 100 -500

create clight /gfx/scene/lamp
/gfx/scene/lamp.settype point
/gfx/scene/lamp.setrange 200
/gfx/scene/lamp.setpos 0 100 0

create clight /gfx/scene/sun
/gfx/scene/sun.setdirection 0 -1 1

create clight /gfx/scene/behind
/gfx/scene/behind.settype point
/gfx/scene/behind.setrange 200
/gfx/scene/behind.setpos 0 100 -1000

create cobj /gfx/scene/hidden
/gfx/scene/hidden.setvis 0
create clight /gfx/scene/hidden/moon
/gfx/scene/hidden/moon.setdiffuse 0.2 0.2 0.4

runner_load
runner_frame 0.02
tcl_puts "lights: [runner_lights]"
tcl_puts "viewers: [runner_viewers]"

# Turned round, the camera sees the light behind it and loses the one in front.
/gfx/scene/viewer_000.rotate {0 180 0}
runner_frame 0.02
tcl_puts "turned: [runner_lights]"
/gfx/scene/sun.activate 0
runner_frame 0.02
tcl_puts "sunset: [runner_lights]"
