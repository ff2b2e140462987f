#pragma once
#include <framework/Bus.h>
#include <net/Json.h>
