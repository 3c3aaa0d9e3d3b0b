#pragma once
// Objects built before main run in this order and are destroyed in the reverse order: the processor
// identification first (its probe threads must not find a half-built process), then the pool allocator, before
// every other object with static storage (whose containers' nodes may come from the pools).
#define VARNO_INIT_PRIORITY_CPUINFO 1001
#define VARNO_INIT_PRIORITY_POOLS 1002
