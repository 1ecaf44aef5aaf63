#pragma once

#include <cstdint>

namespace trw
{
// One 100 ms block of K-weighted mean-square energy: the unit of the meters' rings and of the
// K-weighted RMS learn history.
struct AnalysisFrame
{
    double sum = 0.0;
    int32_t count = 0;
};

// One 100 ms block through the Custom Weighted RMS filters; `generation` names the curve that
// produced it, so frames of an older curve can be told apart.
struct CustomRmsFrame
{
    double sum = 0.0;
    int32_t count = 0;
    int64_t generation = 0;
};
} // namespace trw
