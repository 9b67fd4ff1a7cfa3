#pragma once

#include <cstddef>
#include <vector>

// Turns a level in dB into a value from 0 to 1 for the listening animation,
// through a precomputed table with a root curve.
class MeterTable {
public:
    explicit MeterTable(float minDecibels = -80.0f, std::size_t tableSize = 400, float root = 2.0f);

    // 0 below the minimum, 1 at 0 dB and above, else the table entry
    // (int)(decibels * scaleFactor), truncated toward zero.
    float valueAt(float decibels) const;

    float minDecibels() const { return minDecibels_; }
    float decibelResolution() const { return decibelResolution_; }
    float scaleFactor() const { return scaleFactor_; }
    std::size_t size() const { return table_.size(); }
    float entry(std::size_t i) const { return table_.at(i); }

private:
    std::size_t tableSize() const { return table_.size(); }
    float minDecibels_;
    float decibelResolution_;
    float scaleFactor_;
    std::vector<float> table_;
};
