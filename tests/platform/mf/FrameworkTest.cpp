#include "platform/mf/FilterGraph.h"
#include "support/MfHarness.h"

#include <gtest/gtest.h>

namespace orvik::mf {
TEST(Framework, Builds) {
    FilterGraph g;
}
} // namespace orvik::mf
