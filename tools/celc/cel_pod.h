#pragma once
// Writes cel-animation pods.
#include <cstdint>
#include <string>
#include <vector>

// Writes the cels (cel 0 first) as a "Pod2" animation pod at out, beside
// it first and renamed over it once read back whole; out may not be one of
// inputs. False with *why set.
bool WriteCelPod(const std::string &out, const std::vector<std::string> &inputs,
                 const std::vector<std::vector<uint8_t>> &cels, std::string *why);
