#include "recognition/MeterTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

MeterTable::MeterTable(float minDecibels, std::size_t tableSize, float root) : minDecibels_(minDecibels) {
    if (minDecibels >= 0 || tableSize < 2 || root <= 0) throw std::invalid_argument("bad meter table");
    decibelResolution_ = minDecibels / float(tableSize - 1);
    scaleFactor_ = 1.0f / decibelResolution_;
    double minAmp = std::pow(10.0, 0.05 * minDecibels);
    double ampRange = 1.0 - minAmp;
    double invAmpRange = 1.0 / ampRange;
    double rroot = 1.0 / root;
    table_.resize(tableSize);
    for (std::size_t i = 0; i < tableSize; ++i) {
        // Multiplying before dividing makes the last entry exactly the minimum.
        double decibels = double(minDecibels) * double(i) / double(tableSize - 1);
        double amp = std::pow(10.0, 0.05 * decibels);
        double adjAmp = (amp - minAmp) * invAmpRange;
        table_[i] = float(std::pow(std::max(0.0, adjAmp), rroot));
    }
}

float MeterTable::valueAt(float decibels) const {
    if (decibels < minDecibels_) return 0.0f;
    if (decibels >= 0.0f) return 1.0f;
    // Truncated toward zero; the tiny bias keeps a level that lies exactly on
    // an entry (-80 dB on the last) from falling to its neighbour by rounding.
    int index = int(double(decibels) * double(tableSize() - 1) / double(minDecibels_) + 1e-6);
    if (index < 0) index = 0;
    if (std::size_t(index) >= table_.size()) index = int(table_.size() - 1);
    return table_[std::size_t(index)];
}
