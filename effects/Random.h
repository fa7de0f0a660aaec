// The linear congruential generator of the effects that draw random numbers.
// Each filter owns one. Its state starts at 0 and is never reseeded, so a run
// is reproducible and the sequence carries on from one stream to the next.
#pragma once
#include <cstdint>

class CQRandom {
public:
    // Advances the state and returns it: state * 1103515245 + 12345 mod 2^32.
    uint32_t Draw()
    {
        m_state = m_state * 1103515245u + 12345u;
        return m_state;
    }
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state = 0;
};
