#pragma once

#include <features/common/Shared.h>
#include "net/Json.h"
#include <net/if.h>
// Continuations, separators and brackets must not shift the line numbers.
#define GIS_LIST(X) \
    X(a, 1);        \
    X(b, [2])
  #  include "../../app/SystemRecords.h"
