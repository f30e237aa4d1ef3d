/*
 * Stores encoded cels as pod entries named by their position, "0", "1" and so on. Everything goes
 * to a temporary file, which is closed, reopened and counted before commit puts it in place, so
 * each earlier return leaves the commit undone.
 */
#include "cel_pod.h"

#include "SOSFile.h"
#include "SPod.h"
#include "tool_files.h"

bool WriteCelPod(const std::string &out, const std::vector<std::string> &inputs,
                 const std::vector<std::vector<uint8_t>> &cels, std::string *why) {
    ToolOutput output;
    if (!output.open(out, inputs, why)) return false;
    SOSFile file;
    if (!file.OpenQuietly(SString(output.temporary_path().c_str()), kVFileReadWrite))
        return *why = "cannot be created", false;
    std::string error;
    {
        // The pod works on file, so its block must end before file.Close().
        SPod pod(&file, kPodOpenCreate, kPodLayoutPod2);
        for (size_t i = 0; i < cels.size() && error.empty(); ++i) {
            std::string name = std::to_string(i);
            SPodFile entry(&pod);
            if (!entry.Open(SString(name.c_str()), kVFileWrite)) {
                error = "cannot add cel " + name;
                break;
            }
            int32_t size = static_cast<int32_t>(cels[i].size());
            // A short write is an error too; the loop condition then stops before the next cel.
            if (entry.Write(cels[i].data(), size) != size) error = "cannot write cel " + name;
            entry.Close();
        }
    }  // the pod writes its directory here
    file.Close();
    if (!error.empty()) return *why = error, false;
    // The directory is written without a result: read it back before the
    // pod replaces anything.
    SOSFile check;
    bool whole = check.OpenQuietly(SString(output.temporary_path().c_str()), kVFileRead) && check.GetSize() >= 24;
    if (whole) {
        SPod pod(&check, kPodOpenRead, kPodLayoutPod2);
        // Only the number of entries is compared here; their bytes were covered by the results of
        // Write.
        whole = pod.GetCount() == static_cast<int32_t>(cels.size());
        check.Close();
    }
    if (!whole) return *why = "the pod could not be written whole", false;
    return output.commit(why);
}
