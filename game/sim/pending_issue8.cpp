/*
 * Storage for the sample table; all entries start as zeros.
 */
#include "game/sim/pending_issue8.h"

SampleInfo sampleTable[kSampleTableEntries];
