// The DOS layer's machine side, stood in for on the host so that its runtime
// (formatter, environment scan, output) runs here: strings are plain memory,
// and writes land in strings, with a disk that can fill up or fail.
#pragma once

#include <string>
#include <vector>

struct HostDisk {
    std::string handle1;
    std::string handle2;
    std::vector<unsigned> write_sizes;   // every write to handle 1, in order
    long room = -1;                      // bytes handle 1 still takes; -1 for no end
    bool broken = false;                 // every write to handle 1 fails
};

extern HostDisk host_disk;
