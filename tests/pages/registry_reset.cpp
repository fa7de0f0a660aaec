/*
 * Runs InstallRegistryReset during static initialization, before this binary's tests.
 */
#include "tests/platform/registry_reset.h"

namespace {
const bool registryReset = InstallRegistryReset();
}
