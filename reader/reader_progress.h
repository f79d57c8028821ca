// The reader's progress reports through the host's callback record, and its position counter.
#pragma once

#include <cstdint>

// Advanced once per converted triangle face; reset when the conversion phase begins.
extern std::uint32_t gProgressPosition;

// Each operation calls its slot of gIoAndProgress as the record stands at the call, so a callback setter
// between two calls redirects the second.
// Mode 1 for the import phase, 3 for the conversion phase.
void ProgressBegin(bool import);
void ProgressEnd();
void ProgressSetTotal(std::uint32_t total);
// Reports gProgressPosition.
void ProgressSetPosition();
// Counts one more, then reports the position.
void ProgressStep();
