(Velmora example: face, rough and finish a 40 mm bar with three tools)
(X is the radial position: 0 at the bar surface, -20 at the centre)
(Z is 0 at the raw face and runs negative towards the chuck)
G21 G18 G90 G94
G0 X0 Z0
T1
M3 S800
(facing, two passes of 0.5 mm)
G0 X0 Z-0.5
G1 X-20 F150
G0 Z0
G0 X0
G0 Z-1
G1 X-20 F150
G0 Z0
G0 X0
M5
T2
M3 S1000
(roughing the long section, 1 mm per pass)
G0 X-1 Z-0.5
G1 Z-41 F250
G1 X0
G0 Z-0.5
G0 X-2
G1 Z-41 F250
G1 X0
G0 Z-0.5
G0 X-3
G1 Z-41 F250
G1 X0
G0 Z-0.5
(roughing the short section)
G0 X-4
G1 Z-20 F250
G1 X-3
G0 Z-0.5
G0 X-5
G1 Z-20 F250
G1 X-3
G0 Z-0.5
G0 X0
M5
T3
M3 S1400
(finishing pass with a 1 mm chamfer)
G0 X-4.5 Z-0.5
G1 X-5.5 Z-1.5 F120
G1 Z-20
G1 X-3.5
G1 Z-41
G1 X0
G0 Z0
M5
M30
