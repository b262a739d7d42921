// The output's cost model, held on the shipped ORVIK.COM as the DOS
// runtime's fuzzer holds it on the C++ alone: a run traced at copy_text's
// end (com_memory.h's ComMap names it) and at each write to handle 1.
//
// copy_text ends in one of three ways: at a text's end, at a byte the
// runtime must act on, or out of room, having filled at least half the
// room it was given; only the last leaves CX, its pairs, at 0. The buffer
// is written out once about half of it is full. So a call that runs out of
// room is followed by a write, after at most one more such call (the pairs
// a quarter of an odd buffer round up); and every write but the last takes
// half the buffer, less one byte, or more. Where these hold, each write
// costs at most a few calls, paid for by the bytes it writes, wherever the
// buffer's edge falls.
#pragma once

#include "emulated_dos.h"

#include <string>

// Why the trace of run breaks the model, for a buffer of buffer_size
// bytes, or why it cannot tell; empty where it holds. For a run whose
// writes all succeed in full: a failed or short write leaves the rest of
// the buffer to later writes.
inline std::string cost_model_fault(const DosRun& run, unsigned buffer_size)
{
    size_t writes = 0;
    size_t ends = 0;            // calls of copy_text that reached its end
    unsigned previous = 0;      // the bytes the last write took
    unsigned out_of_room = 0;   // calls out of room since it
    for (const TraceEvent& event : run.trace) {
        if (event.probe != TraceEvent::write)
            ++ends;
        if (event.probe == TraceEvent::write) {
            if (writes != 0 && previous + 1 < buffer_size / 2)
                return "write " + std::to_string(writes) + " took " + std::to_string(previous) +
                       " bytes of a buffer of " + std::to_string(buffer_size) +
                       " (the free memory, up to most_buffered): less than half of it, less a byte";
            ++writes;
            previous = event.count;
            out_of_room = 0;
        } else if (event.cx == 0 && ++out_of_room > 2) {
            return "three calls of copy_text ran out of room after write " + std::to_string(writes) +
                   " with none between them";
        }
    }
    // Every report is put through copy_text: a run that wrote without one
    // call ending where the probe is has its probe elsewhere, and the
    // model would hold of nothing.
    if (writes != 0 && ends == 0)
        return "no call of copy_text reached its end: the probe is not where copy_text ends";
    return "";
}
