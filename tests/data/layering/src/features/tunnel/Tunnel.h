#pragma once
#include <features/common/Shared.h>
#include <features/gis/Gis.h>
