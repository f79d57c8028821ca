// The obfuscation of message files: a linear congruential keystream XORed over the bytes.
#include "base/message_scrambler.h"

void TMessageScrambler::Apply(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        state_ = state_ * 1664525u + 1013904223u;
        bytes[i] ^= static_cast<unsigned char>(state_ >> 24);
    }
}
