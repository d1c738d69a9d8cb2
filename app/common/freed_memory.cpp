#include "common/freed_memory.h"

#include <malloc.h>

namespace vexo {

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

} // namespace vexo
