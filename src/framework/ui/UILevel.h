#pragma once

#include <engine/core/EnumName.h>

#include <cstdint>

namespace orvex {

// The layers of the screen canvas, drawn from Bg (bottom) to Forward (top). Each has a child
// node of the UI root of the same role; Guide has none, so a panel opened on it stays where
// the loader put it.
#define ORVEX_UI_LEVELS(X)                                                                         \
    X(Bg, -2)                                                                                      \
    X(AnimationUnderPage, -1)                                                                      \
    X(Common, 0)                                                                                   \
    X(AnimationOnPage, 1)                                                                          \
    X(PopUI, 2)                                                                                    \
    X(Guide, 3)                                                                                    \
    X(Const, 4)                                                                                    \
    X(Toast, 5)                                                                                    \
    X(Forward, 6)

ORVEX_ENUM(UILevel, int32_t, ORVEX_UI_LEVELS)

} // namespace orvex
