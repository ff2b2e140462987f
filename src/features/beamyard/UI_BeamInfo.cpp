#include <features/beamyard/UI_BeamInfo.h>
