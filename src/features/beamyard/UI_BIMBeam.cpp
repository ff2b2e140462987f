#include <features/beamyard/UI_BIMBeam.h>
