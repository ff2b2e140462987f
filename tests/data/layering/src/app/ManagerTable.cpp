#include <features/gis/Gis.h>
#include <features/bridge/Bridge.h>
