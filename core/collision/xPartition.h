// The spatial partition.
#pragma once

inline void xPartitionReset() {} // hook: until xPartition
