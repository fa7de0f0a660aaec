// The effect tests drive real filters, whose automation needs the type
// library and whose settings go to a registry of the test program's own.
#include "resources/TypeLibrary.h"
#include "tests/platform/registry_reset.h"

namespace {
const bool registryReset = InstallRegistryReset();
const bool typeLibRegistered = (RegisterKaleidosTypeLib(), true);
}  // namespace
