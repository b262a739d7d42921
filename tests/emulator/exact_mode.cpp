// The exact mode: a new engine for each run, every instruction and memory
// access hooked; it counts instructions, steps, an 8088's clocks (in all
// and by address) and the lowest SP, and can play an older CPU.
#include "emulator.h"

#include "clocks_8088.h"
#include "cpu_8086.h"

namespace emulator {

namespace {

// The clocks of the instruction that just ran, now that the next one is
// known (next: its address, or none at the end of the run).
void count_clocks(Machine& m, uint64_t next)
{
    const Running& i = m.now;
    if (i.size == 0 || !m.setup->only_8086)
        return;
    uint64_t clocks = 0;
    unsigned op = 0;
    if (!clocks_8088(i.bytes, i.size, i.cl, next != i.address + i.size, i.accesses, i.words, clocks, op)) {
        m.fail("no 8088 timing for opcode " + hex(op) + " at " + hex(i.address));
        return;
    }
    m.run->clocks_8088 += clocks;
    if (m.setup->profile)
        m.run->clocks_at[(i.address - m.program_base) & 0xffff] += clocks;
}

bool repeated_string(const Running& i)
{
    unsigned at = 0;
    bool repeated = false;
    for (; at < i.size && prefix_8086(i.bytes[at]); ++at)
        repeated = repeated || i.bytes[at] == 0xf2 || i.bytes[at] == 0xf3;
    return repeated && at < i.size && i.bytes[at] >= 0xa4 && i.bytes[at] <= 0xaf &&
           i.bytes[at] != 0xa8 && i.bytes[at] != 0xa9;
}

// Bits 12-15 of the FLAGS a PUSHF put on the stack, as an 8086 or a 286
// in real mode has them.
void play_older_cpu(Machine& m)
{
    if (m.setup->cpu == Cpu::I386 || m.now.size == 0 || m.now.bytes[0] != 0x9c)
        return;
    const uint64_t top = (uint64_t(reg16(m.uc, UC_X86_REG_SS)) << 4) + reg16(m.uc, UC_X86_REG_SP);
    uint16_t flags = 0;
    uc_mem_read(m.uc, top, &flags, 2);
    flags = m.setup->cpu == Cpu::I8086 ? flags | 0xf000 : flags & 0x0fff;
    uc_mem_write(m.uc, top, &flags, 2);
}

void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    ++m.run->steps;
    const unsigned sp = reg16(uc, UC_X86_REG_SP);
    if (sp < m.run->lowest_sp)
        m.run->lowest_sp = sp;
    // A repeated string instruction comes back here for each repetition.
    if (address == m.now.address && repeated_string(m.now))
        return;
    count_clocks(m, address);
    play_older_cpu(m);
    ++m.run->instructions;
    m.now = Running{};
    m.now.address = address;
    if (!runs_in_code(m, address, size))
        return;
    trace_probes(m, address);
    m.now.size = size < sizeof m.now.bytes ? size : sizeof m.now.bytes;
    uc_mem_read(uc, address, m.now.bytes, m.now.size);
    m.now.cl = reg16(uc, UC_X86_REG_CX) & 0xff;
    if (m.setup->only_8086) {
        unsigned at = 0;
        while (at < m.now.size && prefix_8086(m.now.bytes[at]))
            ++at;
        if (at == m.now.size || added_after_8086(m.now.bytes[at]))
            m.fail("an instruction an 8086 lacks at " + hex(address) + ": opcode " +
                   hex(at < m.now.size ? m.now.bytes[at] : 0));
    }
}

}  // namespace

DosRun run_exactly(const std::string& program, const DosSetup& setup)
{
    DosRun run;
    Machine m;
    m.setup = &setup;
    m.run = &run;
    m.disk_room = setup.disk_room;
    m.program_segment = program_segment_for(program);
    m.program_base = uint64_t(m.program_segment) << 4;
    place_code_and_guard(m, program, setup);
    m.environment_size = setup.environment.size();
    m.environment = environment_at(setup);
    run.lowest_sp = setup.sp;
    if (setup.profile)
        run.clocks_at.assign(0x10000, 0);

    if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc) != UC_ERR_OK) {
        run.fault = "Unicorn cannot start";
        return run;
    }
    uc_engine* uc = m.uc;
    const uint64_t first_page = m.program_base & ~uint64_t(0xfff);
    const uint64_t last_page = (m.program_base + 0x10000 + 0xfff) & ~uint64_t(0xfff);
    uc_mem_map(uc, first_page, last_page - first_page, UC_PROT_ALL);
    uc_mem_map(uc, environment_area, environment_end - environment_area, UC_PROT_ALL);
    std::vector<uint8_t> image;
    segment_at_start(image, program, setup, m.program_segment, m.environment);
    uc_mem_write(uc, m.program_base, image.data(), image.size());
    const std::string area = environment_area_at_start(setup);
    uc_mem_write(uc, m.environment, area.data(), area.size());
    start_registers(uc, setup, m.program_segment);

    uc_hook code, memory, unmapped, interrupt;
    uc_hook_add(uc, &code, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &m, 1, 0);
    uc_hook_add(uc, &memory, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(on_memory), &m, 1, 0);
    uc_hook_add(uc, &unmapped, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &m, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &m, 1, 0);

    const uc_err error = uc_emu_start(uc, m.program_base + 0x100, 0, 0, setup.step_limit);
    end_run(m, error, m.now.address);
    if (m.ended)
        count_clocks(m, ~uint64_t(0));
    uc_close(uc);
    return run;
}

}  // namespace emulator
