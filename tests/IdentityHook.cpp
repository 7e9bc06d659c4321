// What makes kolvo-wandeln-hooked of kolvo-wandeln's sources: the questions
// about a file's identity failed as the environment variable
// KOLVO_TEST_IDENTITY says (IdentityHook.h), read once as the program starts.
// The programs that are shipped have no such variable.

#include <cstdlib>

#include "IdentityHook.h"

namespace {

const char* const kFailed = std::getenv("KOLVO_TEST_IDENTITY");
const FailedQuestions kHook(kFailed != nullptr ? kFailed : "");

}  // namespace
