#pragma once
// The bytes of a pod in the old layout, which the framework only reads: the
// header {"Pod" zero-padded to 12 bytes, count}, then one 16-byte record per
// entry {12-byte name, size}, then the entries' data in directory order.
#include <string>
#include <vector>

struct OldPodEntry {
    std::string name;  // at most 12 characters
    std::vector<unsigned char> data;
};

// False with *why set when a name does not fit.
bool BuildOldPod(const std::vector<OldPodEntry> &entries, std::vector<unsigned char> *out, std::string *why);
