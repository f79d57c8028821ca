// The ring of twenty buffers that translated message texts are placed in, from the message module or a file.
#pragma once

inline constexpr int kMessageBufferCount = 20;
inline constexpr int kMessageBufferUnits = 512;

// The next of the twenty message buffers, in turn; the first use gives buffer 1. A text placed in one stays
// valid until twenty further texts have been placed.
[[nodiscard]] char16_t* TakeMessageBuffer();
