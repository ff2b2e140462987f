#pragma once
#include <framework/Bus.h>
#include <vector>
