#pragma once
// The poll that stands for an outgoing call in a line test: only its address is passed on, and
// the default polls service never looks into it.

class TFidoPoll;

inline TFidoPoll* StandInPoll() {
    alignas(16) static unsigned char token[16];
    return reinterpret_cast<TFidoPoll*>(token);
}
