// The thread cap of the effects: the platform's one worker pool, which the
// module loaded into this process splits its frames across.
#include <string>

#include "kaleidos/host.h"
#include "platform/parallel/pool.h"

namespace kaleidos {

void setMaxThreads(int count)
{
    if (count < 0)
        throw Error("setMaxThreads: " + std::to_string(count) + " is not a thread count (0 means every core)");
    SetMaxThreads(count);
}

}  // namespace kaleidos
