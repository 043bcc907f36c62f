// The one Qt application object of the test program.

#include "testing/desktop/application.h"

namespace {

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new desktop::CoreApplicationEnvironment("app_tests"));

}  // namespace
