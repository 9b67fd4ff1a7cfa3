#include "support/PlatformTest.h"

namespace testsupport {

void PlatformTest::SetUp() {
    clock = std::make_shared<platform::ManualClock>();
    loop().reset();
    loop().adoptCurrentThread();
    loop().setClock(clock);
}

void PlatformTest::TearDown() {
    loop().reset();
    loop().setClock(nullptr);
}

}  // namespace testsupport
