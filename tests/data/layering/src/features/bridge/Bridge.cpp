#include <features/bridge/Bridge.h>
#include <features/gis/Gis.h>
#include <features/tunnel/Tunnel.h>
#include <features/gis/Gis.cpp>
