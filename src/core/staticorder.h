#pragma once
// Objects built before main run in this order and are destroyed in the reverse order: the processor
// identification first (its probe threads must not find a half-built process), then the pool allocator,
// then the constant objects, some of which are containers whose nodes may come from the pools.
#define VARNO_INIT_PRIORITY_CPUINFO 1001
#define VARNO_INIT_PRIORITY_POOLS 1002
#define VARNO_INIT_PRIORITY_CONSTANTS 1003
