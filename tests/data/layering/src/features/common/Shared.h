#pragma once
#include <app/SystemRecords.h>
