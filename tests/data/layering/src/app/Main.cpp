#include <app/SystemRecords.h>
#include <features/gis/Gis.h>
