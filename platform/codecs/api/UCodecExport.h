#pragma once
// Marks the entry points a codec library exports; everything else in the libraries stays hidden.

#define TVX_EXPORT extern "C" __attribute__((visibility("default")))
