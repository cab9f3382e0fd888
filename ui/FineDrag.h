#pragma once

// Shift held while dragging slows a knob or fader to a fifth of its rate:
// the pixels moved meanwhile count a fifth each, whole ones are passed on
// and the rest waits for the next move. Without Shift a move counts in full
// and the rest is dropped, so letting Shift go mid-drag goes on at the
// normal rate from where the control stands.
class CFineDrag {
public:
    static constexpr int kDivisor = 5;

    // The pixels a move of `moved` pixels comes to.
    int Pixels(int moved, bool fine)
    {
        if (!fine) {
            rest_ = 0;
            return moved;
        }
        rest_ += moved;
        const int whole = rest_ / kDivisor;
        rest_ -= whole * kDivisor;
        return whole;
    }
    void Reset() { rest_ = 0; }

private:
    int rest_ = 0;
};
