create cbase /a
/a.nosuch
