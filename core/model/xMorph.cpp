#include "core/model/xMorph.h"

// hook: until morph sequences are read
float xMorphSeqDuration(xMorphSeqFile*) {
    return 0.0f;
}
