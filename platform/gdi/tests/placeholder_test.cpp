/*
 * Checks only that drawing text on a tiny surface links and runs.
 */
#include <gtest/gtest.h>
#include "gdi/Gdi.h"
TEST(Placeholder, Builds) { gdi::Surface s(2, 2); gdi::DC dc(s); dc.TextOut(0, 0, "A"); }
