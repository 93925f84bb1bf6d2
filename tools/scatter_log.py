#!/usr/bin/env python3
# Writes the log of a static receiver whose positions scatter with a seeded normal
# distribution (2 m east and north, 3 m up), at 10 Hz from 10:00:00 UTC, with GPS and
# GLONASS satellites: a log to try the replay and the statistics window on.
#
#   tools/scatter_log.py [EPOCHS] > scatter.log        (6000 epochs, ten minutes, by default)
import math, random, sys
random.seed(7)
lat0, lon0, h0 = 47.3769, 8.5417, 408.0
def cs(body):
    x = 0
    for c in body: x ^= ord(c)
    return "$%s*%02X\r\n" % (body, x)
def ang(v, deg_digits):
    a = abs(v); d = int(a); m = (a - d) * 60
    return ("%0" + str(deg_digits) + "d%09.6f") % (d, m)
sats = [(2,45,100,44),(5,60,200,47),(7,30,50,40),(9,20,300,36),(13,70,10,49),(15,15,150,33),(20,40,250,42),(30,10,330,29)]
glo = [(65,35,80,41),(66,55,160,45),(72,25,280,38),(81,12,20,31)]
out = []
n = int(sys.argv[1]) if len(sys.argv) > 1 else 6000
for i in range(n):
    t = 10*3600 + i/10.0
    hh, mm, ss = int(t//3600), int((t%3600)//60), t%60
    tm = "%02d%02d%05.2f" % (hh, mm, ss)
    e, nn, u = random.gauss(0,2), random.gauss(0,2), random.gauss(0,3)
    lat = lat0 + nn/6367000*180/math.pi
    lon = lon0 + e/(6389000*math.cos(math.radians(lat0)))*180/math.pi
    out.append(cs("GPGGA,%s,%s,N,%s,E,1,12,0.8,%.3f,M,47.0,M,," % (tm, ang(lat,2), ang(lon,3), h0+u)))
    out.append(cs("GNGSA,A,3,02,05,07,09,13,15,20,30,,,,,1.4,0.8,1.1"))
    out.append(cs("GNGSA,A,3,65,66,72,81,,,,,,,,,1.4,0.8,1.1"))
    out.append(cs("GPRMC,%s,A,%s,N,%s,E,0.02,0.0,130526,,,A" % (tm, ang(lat,2), ang(lon,3))))
    if i % 10 == 0:
        j = (i//10) % 3
        s = [(p,el,az,c+j-1) for p,el,az,c in sats]
        out.append(cs("GPGSV,2,1,08," + ",".join("%02d,%02d,%03d,%02d" % x for x in s[:4])))
        out.append(cs("GPGSV,2,2,08," + ",".join("%02d,%02d,%03d,%02d" % x for x in s[4:])))
        g = [(p,el,az,c+j-1) for p,el,az,c in glo]
        out.append(cs("GLGSV,1,1,04," + ",".join("%02d,%02d,%03d,%02d" % x for x in g)))
    out.append(cs("GPVTG,0.0,T,,M,0.02,N,0.04,K,A"))
sys.stdout.write("".join(out))
