// Saved-state files of any bytes loaded into a small object tree.
#include "MPersistent.h"
#include "fuzz_memory_file.h"

namespace {
// Loads a root object holding plain integers, arrays, a string and three nested leaves from the
// input. The order of the calls in each Serialize is the order in which the fields are read.
class Leaf : public MPersistent {
public:
    int32_t value = 0;
    SString name;
    void Serialize() override {
        SerializeInt(value);
        SerializeString(name);
    }
};

class Root : public MPersistent {
public:
    int32_t a = 0, b = 0;
    SString text;
    int32_t array[4] = {};
    int32_t block[3] = {};
    Leaf leaves[3];
    void Serialize() override {
        SerializeInt(a);
        SerializeIntUnswapped(b);
        SerializeString(text);
        SerializeIntArray(array, 4);
        SerializeWordBlock(block, 3);
        SerializeObjectArray(&leaves[0], sizeof(Leaf), 3);
        // Reads into a string that the earlier call has already filled, so the length checked
        // after loading is that of this second text.
        SerializeString(text);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzFile f(data, size);
    Root root;
    root.SetFile(*f.file);
    int32_t ok = root.Load();
    // The mode has to be back at 0 whether or not the load succeeded.
    if (root.GetMode() != 0) __builtin_trap();
    if (ok && root.text.GetLength() > static_cast<int32_t>(size)) __builtin_trap();
    return 0;
}
