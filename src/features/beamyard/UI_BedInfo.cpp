#include <features/beamyard/UI_BedInfo.h>
