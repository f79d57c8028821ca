// The ring of message buffers.
#include "base/message_buffers.h"

namespace {

// Constant-initialised: the load hook may ask for texts before dynamic initialisers run.
constinit char16_t gMessageBuffers[kMessageBufferCount][kMessageBufferUnits] = {};
constinit int gMessageBufferIndex = 0;

} // namespace

char16_t* TakeMessageBuffer() {
    gMessageBufferIndex = (gMessageBufferIndex + 1) % kMessageBufferCount;
    return gMessageBuffers[gMessageBufferIndex];
}
