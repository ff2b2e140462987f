#pragma once
#include <host/Viewer.cpp>
