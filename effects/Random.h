// The linear congruential generator of the effects that draw random numbers.
// Each filter owns one. Its state starts at 0 and is never reseeded, so a run
// is reproducible and the sequence carries on from one stream to the next.
#pragma once
#include <cstdint>

class CQRandom {
public:
    static constexpr uint32_t kMultiplier = 1103515245u;
    static constexpr uint32_t kIncrement = 12345u;

    // n draws at once: the state goes to a x state + c (mod 2^32).
    struct Step {
        uint32_t a = 1, c = 0;
        constexpr uint32_t operator()(uint32_t state) const { return a * state + c; }
        // This step after `first`.
        constexpr Step After(const Step& first) const { return {a * first.a, a * first.c + c}; }
    };
    // The closed form of n draws, by squaring: no draw is made.
    static constexpr Step Draws(uint64_t n)
    {
        Step result, power{kMultiplier, kIncrement};
        for (; n; n >>= 1, power = power.After(power))
            if (n & 1) result = power.After(result);
        return result;
    }

    // Advances the state and returns it: state * 1103515245 + 12345 mod 2^32.
    uint32_t Draw()
    {
        m_state = m_state * kMultiplier + kIncrement;
        return m_state;
    }
    // The state `n` draws on, as if they had been made.
    void Skip(uint64_t n) { m_state = Draws(n)(m_state); }
    uint32_t State() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }

private:
    uint32_t m_state = 0;
};
