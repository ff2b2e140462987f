#include <features/bridge/Bridge.h>
#include <app/Main.cpp>
#include <tools/cli/Tool.h>
