/*
 * An empty test that passes as soon as the test program builds, links and starts.
 */
#include <gtest/gtest.h>
TEST(Smoke, builds) {}
