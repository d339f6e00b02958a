// Morph targets and morph sequences: soft shapes animated by blending whole vertex sets.
// A morph sequence ("QSPM" data) plays as an ordinary animation file.
#pragma once

#include <cstdint>

// The four bytes "QSPM" that begin a morph sequence.
constexpr uint32_t XMORPH_SEQ_MAGIC = 0x5153504D;

struct xMorphSeqFile;

// The sequence's length in seconds. Today 0: sequences are not read yet.
float xMorphSeqDuration(xMorphSeqFile* seq);
