# A tour of the kernel from a script: a tree, commands, vectors and events.
create cbase /world/ships/alpha
create cvar /world/ships/alpha/fuel
/world/ships/alpha/fuel.setf 0.75

with /world/ships
tcl_puts "current: [with alpha]"
tcl_puts "fuel: [fuel.getf]"
tcl_puts "children: [/world/ships.getsucc]"

set heading [vector unit {3 0 4}]
tcl_puts "heading: $heading"
tcl_puts "dot: [vector dot $heading {0 0 1}]"

/world/ships/alpha.onevent refuel {fuel.setf 1.0; tcl_puts "refuelled [getname]"}
/world/ships/alpha.event refuel
tcl_puts "fuel: [/world/ships/alpha/fuel.getf]"

if {![catch {/world/ships/alpha/fuel.seti 3} message]} { error "a float variable took an int" }
tcl_puts "refused: $message"

# The process's output streams are shared with the interpreter; files stay out of reach.
tcl_puts stdout "channel: stdout"
tcl_puts stderr "channel: stderr"
tcl_puts "files: [catch {open written.txt w}]"
