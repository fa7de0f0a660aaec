// Static test programs hold the filters themselves, so they make the type
// library loadable from their own path before any test runs.
#include "resources/TypeLibrary.h"
#include "tests/platform/registry_reset.h"

namespace {
const bool registryReset = InstallRegistryReset();
const bool typeLibRegistered = (RegisterKaleidosTypeLib(), true);
}  // namespace
