// The fast mode, for fuzzing: one engine for each program, made once and
// put back to the machine's starting state before each run; steps counted
// for each translated block as it runs, its instructions counted when it
// is first seen and checked then against the 8086's.
#include "emulator.h"

#include "cpu_8086.h"
#include "instruction_length.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace emulator {

namespace {

// The index of the block at address in m.blocks, learnt the first time it
// runs: its instructions, and whether one of them is an 8086's fault.
size_t block_index(Machine& m, uc_engine* uc, uint64_t address, uint32_t size)
{
    const uint64_t key = address << 16 | size;
    // Most blocks run again and again: the last few are remembered first.
    Machine::Recent& recent = m.recent[(address ^ address >> 7) % Machine::recent_blocks];
    if (recent.key == key)
        return recent.index;
    auto found = m.block_index.find(key);
    if (found == m.block_index.end()) {
        // Only the code runs, and nothing writes to it: so what is learnt
        // of a block by where it starts and its size holds in every run.
        if (!runs_in_code(m, address, size))
            return SIZE_MAX;
        Block b;
        b.offset = unsigned((address - m.program_base) & 0xffff);
        b.size = size;
        std::vector<uint8_t> bytes(size);
        uc_mem_read(uc, address, bytes.data(), size);
        for (size_t at = 0; at < size && b.fault.empty();) {
            const unsigned length = instruction_length(bytes.data() + at, size - at);
            if (length == 0) {
                b.fault = "an instruction the fast mode cannot measure at " + hex(address + at);
                break;
            }
            unsigned op = 0;
            while (op < length && prefix_8086(bytes[at + op]))
                ++op;
            if (m.setup->only_8086 && (op == length || added_after_8086(bytes[at + op])))
                b.fault = "an instruction an 8086 lacks at " + hex(address + at) + ": opcode " +
                          hex(op < length ? bytes[at + op] : 0);
            ++b.instructions;
            at += length;
        }
        found = m.block_index.emplace(key, m.blocks.size()).first;
        m.blocks.push_back(b);
    }
    recent.key = key;
    recent.index = found->second;
    return found->second;
}

// A block about to run: its instructions counted, as learnt the first time.
void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    const size_t index = block_index(m, uc, address, size);
    if (index == SIZE_MAX)
        return;
    Block& b = m.blocks[index];
    if (!b.fault.empty()) {
        m.fail(b.fault);
        return;
    }
    if (b.runs++ == 0)
        m.ran.push_back(index);
    m.run->steps += b.instructions;
    if (m.run->steps > m.setup->step_limit)
        m.fail(ran_past(m.setup->step_limit));
}

struct FastEngine {
    std::string program;
    bool only_8086 = false;
    std::vector<unsigned> probes;
    Machine m;
    uc_context* start = nullptr;
    std::vector<uint8_t> segment;   // what the program's segment holds now
    uint64_t environment = environment_area;   // where the last run's block began
    std::vector<uint8_t> image, area;           // kept from run to run

    FastEngine() = default;
    FastEngine(const FastEngine&) = delete;
    FastEngine& operator=(const FastEngine&) = delete;
    ~FastEngine()
    {
        if (start)
            uc_context_free(start);
        if (m.uc)
            uc_close(m.uc);
    }
};

// A probe reached.
void on_probe(uc_engine*, uint64_t address, uint32_t, void* data)
{
    trace_probes(*static_cast<Machine*>(data), address);
}

// An engine for each program, kind of CPU and set of probes: a probe's hook
// is part of the code translated, so it is added once, before any is.
FastEngine& fast_engine(const std::string& program, bool only_8086, const std::vector<unsigned>& probes)
{
    static std::vector<std::unique_ptr<FastEngine>> engines;
    for (auto& e : engines)
        if (e->only_8086 == only_8086 && e->probes == probes && e->program == program)
            return *e;
    auto e = std::make_unique<FastEngine>();
    e->program = program;
    e->only_8086 = only_8086;
    e->probes = probes;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &e->m.uc) != UC_ERR_OK)
        std::abort();
    uc_engine* uc = e->m.uc;
    e->m.program_segment = program_segment_for(program);
    e->m.program_base = uint64_t(e->m.program_segment) << 4;
    const uint64_t first_page = e->m.program_base & ~uint64_t(0xfff);
    uc_mem_map(uc, first_page, environment_area - first_page, UC_PROT_ALL);
    uc_mem_map(uc, environment_area, environment_end - environment_area, UC_PROT_ALL);
    e->segment.assign(0x10000, 0);
    uc_context_alloc(uc, &e->start);
    uc_context_save(uc, e->start);
    uc_hook block, below, area, unmapped, interrupt;
    uc_hook_add(uc, &block, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), &e->m, 1, 0);
    // on_memory on what is mapped but is not the program's: below its
    // segment in the same page, and (for each run) above what DOS gave
    // it; and on the environment's area, where it counts the block's reads.
    if (first_page < e->m.program_base)
        uc_hook_add(uc, &below, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(on_memory), &e->m, first_page, e->m.program_base - 1);
    uc_hook_add(uc, &area, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(on_memory), &e->m, environment_area,
                environment_end - 1);
    uc_hook_add(uc, &unmapped, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &e->m, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e->m, 1, 0);
    for (unsigned offset : probes) {
        uc_hook probe;
        const uint64_t at = e->m.program_base + offset;
        uc_hook_add(uc, &probe, UC_HOOK_CODE, reinterpret_cast<void*>(on_probe), &e->m, at, at);
    }
    engines.push_back(std::move(e));
    return *engines.back();
}

}  // namespace

DosRun run_fast(const std::string& program, const DosSetup& setup)
{
    DosRun run;
    FastEngine& e = fast_engine(program, setup.only_8086, setup.probes);
    Machine& m = e.m;
    uc_engine* uc = m.uc;
    m.setup = &setup;
    m.run = &run;
    m.disk_room = setup.disk_room;
    place_code_and_guard(m, program, setup);
    m.environment_size = setup.environment.size();
    m.environment = environment_at(setup);
    m.wrote = false;
    m.ended = false;
    m.ran.clear();

    // Back to the starting state: the registers as a new engine has them,
    // and memory rewritten only where it differs, so that the blocks
    // translated from the program's code stay valid from run to run.
    uc_context_restore(uc, e.start);
    std::vector<uint8_t>& image = e.image;
    segment_at_start(image, program, setup, m.program_segment, m.environment);
    uc_mem_read(uc, m.program_base, e.segment.data(), e.segment.size());
    for (size_t at = 0; at < image.size();) {
        if (image[at] == e.segment[at]) {
            const size_t line = 64;   // equal lines passed over whole
            if (at % line == 0 && at + line <= image.size() &&
                std::memcmp(&image[at], &e.segment[at], line) == 0)
                at += line;
            else
                ++at;
            continue;
        }
        size_t end = at;
        while (end < image.size() && image[end] != e.segment[end])
            ++end;
        uc_mem_write(uc, m.program_base + at, image.data() + at, end - at);
        at = end;
    }
    // The environment's area: zeros up to the block, from where the last
    // run's block began.
    const uint64_t from = std::min(e.environment, m.environment);
    std::vector<uint8_t>& area = e.area;
    area.assign(environment_end - from, 0);
    const std::string block = environment_area_at_start(setup);
    std::copy(block.begin(), block.end(), area.begin() + long(m.environment - from));
    uc_mem_write(uc, from, area.data(), area.size());
    e.environment = m.environment;
    start_registers(uc, setup, m.program_segment);

    // For this run: on_memory above what DOS gave the program, and on
    // writes to its code and to the guard.
    std::vector<uc_hook> hooks;
    auto watch = [&](int types, uint64_t from, uint64_t to) {
        if (from >= to)
            return;
        uc_hook hook;
        uc_hook_add(uc, &hook, types, reinterpret_cast<void*>(on_memory), &m, from, to - 1);
        hooks.push_back(hook);
    };
    watch(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, m.program_top, environment_area);
    watch(UC_HOOK_MEM_WRITE, m.code_start, m.code_top);
    watch(UC_HOOK_MEM_WRITE, m.guard_start, m.guard_top);
    const uc_err error = uc_emu_start(uc, m.program_base + 0x100, 0, 0, 0);
    for (uc_hook hook : hooks)
        uc_hook_del(uc, hook);
    end_run(m, error, (uint64_t(reg16(uc, UC_X86_REG_CS)) << 4) + reg16(uc, UC_X86_REG_IP));
    for (size_t index : m.ran) {
        Block& b = m.blocks[index];
        run.blocks.push_back({b.offset, b.size, b.runs});
        b.runs = 0;
    }
    m.setup = nullptr;
    m.run = nullptr;
    return run;
}

}  // namespace emulator
