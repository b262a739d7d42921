// The emulator's entry (emulated_dos.h) and what both modes share: the
// machine DOS hands a .COM, and the guards on its memory.
#include "emulator.h"

#include <algorithm>
#include <cstdio>

namespace emulator {

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
    return text;
}

unsigned reg16(uc_engine* uc, int reg)
{
    uint16_t value = 0;
    uc_reg_read(uc, reg, &value);
    return value;
}

void set_reg16(uc_engine* uc, int reg, unsigned value)
{
    uint16_t v = uint16_t(value);
    uc_reg_write(uc, reg, &v);
}

// Why a run that did not end within its steps failed, in both modes.
std::string ran_past(uint64_t step_limit)
{
    return "ran past " + std::to_string(step_limit) + " steps without ending";
}

// The program's segment: it starts where the program's file, its code and
// constants, ends on a 4 KiB page of the emulator's, so that what the
// program writes above it, its data, its copy of the environment and its
// output, lies in pages of their own. The emulator watches each write to a
// page that holds translated code, at the cost of a slow path and an
// allocation for each, which would otherwise be most of a fast run.
unsigned program_segment_for(const std::string& program)
{
    const unsigned image_end = (0x100 + unsigned(program.size()) + 15) & ~15u;
    return (0x10000 - image_end % 0x1000) >> 4;
}

void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    ++m.now.accesses;
    if (size >= 2)
        m.now.words += unsigned(size / 2);
    check_access(m, type == UC_MEM_WRITE, address, unsigned(size));
}

void check_access(Machine& m, bool write, uint64_t address, unsigned size)
{
    const uint64_t end = address + size;
    if (address >= m.program_base && end <= m.program_top) {
        if (!write)
            return;
        // Code written as it runs would be counted and checked from what
        // was learnt of it before; a write past the output buffer lands
        // where nothing reads it back.
        if (address < m.code_top && end > m.code_start)
            m.fail("a write to " + hex(address) + " (" + std::to_string(size) +
                   " bytes), into the program's code");
        else if (address < m.guard_top && end > m.guard_start)
            m.fail("a write to " + hex(address) + " (" + std::to_string(size) +
                   " bytes), between the output buffer and the stack");
        return;
    }
    if (!write && address >= m.environment && end <= m.environment + m.environment_size) {
        (m.wrote ? m.run->reads_after_write : m.run->reads_before_write) += size_t(size);
        return;
    }
    m.fail(std::string(write ? "a write to " : "a read of ") + hex(address) + " (" +
           std::to_string(size) + " bytes), outside the program's memory" +
           (write ? "" : " and its environment"));
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    m.fail(std::string(type == UC_MEM_FETCH_UNMAPPED ? "running at " : "an access to ") +
           hex(address) + " (" + std::to_string(size) + " bytes), where nothing is mapped");
    return false;
}

void push_interrupt_frame(Machine& m)
{
    uc_engine* uc = m.uc;
    const unsigned sp = reg16(uc, UC_X86_REG_SP);
    const unsigned frame_sp = (sp - 6) & 0xffff;
    const uint64_t frame = (uint64_t(reg16(uc, UC_X86_REG_SS)) << 4) + frame_sp;
    if (frame_sp < m.run->lowest_sp)
        m.run->lowest_sp = frame_sp;
    check_access(m, true, frame, 6);
    if (!m.run->fault.empty())
        return;
    uint32_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    const uint16_t words[3] = {uint16_t(reg16(uc, UC_X86_REG_IP)), uint16_t(reg16(uc, UC_X86_REG_CS)),
                               uint16_t(flags)};
    uc_mem_write(uc, frame, words, sizeof words);
}

void trace_probes(Machine& m, uint64_t address)
{
    const std::vector<unsigned>& probes = m.setup->probes;
    for (size_t probe = 0; probe < probes.size(); ++probe) {
        if (address != m.program_base + probes[probe])
            continue;
        TraceEvent event;
        event.probe = int(probe);
        event.si = reg16(m.uc, UC_X86_REG_SI);
        event.cx = reg16(m.uc, UC_X86_REG_CX);
        m.run->trace.push_back(event);
    }
}

unsigned block_paragraphs(const DosSetup& setup)
{
    return setup.block_paragraphs != 0 ? setup.block_paragraphs : (setup.sp + 2 + 15) >> 4;
}

void place_code_and_guard(Machine& m, const std::string& program, const DosSetup& setup)
{
    m.program_top = m.program_base + block_end(setup);
    m.code_start = m.program_base + 0x100;
    m.code_top = m.program_base + (setup.code_end != 0 ? setup.code_end : 0x100 + program.size());
    m.guard_start = m.program_base + setup.guard_from;
    m.guard_top = m.program_base + setup.guard_to;
}

bool runs_in_code(Machine& m, uint64_t address, uint64_t size)
{
    const bool in_psp_int20 = address == m.program_base && size <= 2;
    if (in_psp_int20 || (address >= m.code_start && address + size <= m.code_top))
        return true;
    m.fail("running at " + hex(address) + ", outside the program's code");
    return false;
}

// The program's segment as DOS hands it over: the PSP (INT 20h at 0, the
// end of the program's block at 2, the environment's segment at 2Ch, the
// command tail at 80h), the program at 100h, and a 0 word at SP, so that a
// near RET reaches INT 20h.
void segment_at_start(std::vector<uint8_t>& image, const std::string& program,
                      const DosSetup& setup, unsigned program_segment, uint64_t environment)
{
    image.assign(0x10000, 0);
    image[0] = 0xcd;
    image[1] = 0x20;
    const unsigned top_segment = program_segment + block_paragraphs(setup);
    image[2] = uint8_t(top_segment);
    image[3] = uint8_t(top_segment >> 8);
    const unsigned environment_segment = setup.no_environment ? 0 : unsigned(environment >> 4);
    image[0x2c] = uint8_t(environment_segment);
    image[0x2d] = uint8_t(environment_segment >> 8);
    image[0x80] = uint8_t(setup.tail.size());
    for (size_t i = 0; i < setup.tail.size(); ++i)
        image[0x81 + i] = uint8_t(setup.tail[i]);
    image[0x81 + setup.tail.size()] = 0x0d;
    std::copy(program.begin(), program.end(), image.begin() + 0x100);
}

void start_registers(uc_engine* uc, const DosSetup& setup, unsigned program_segment)
{
    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        set_reg16(uc, segment, program_segment);
    set_reg16(uc, UC_X86_REG_SP, setup.sp);
    set_reg16(uc, UC_X86_REG_AX, setup.entry_al & 0xff);
}

std::string environment_area_at_start(const DosSetup& setup)
{
    std::string area = setup.environment;
    if (setup.dos_major >= 3)
        area += std::string("\x01\x00" "C:\\ORVIK.COM", 14) + '\0';
    return area;
}

uint64_t environment_at(const DosSetup& setup)
{
    return environment_end - ((environment_area_at_start(setup).size() + 15) & ~size_t(15));
}

std::string set_up_fault(const std::string& program, const DosSetup& setup)
{
    const unsigned top = std::min(block_end(setup), setup.sp + 2);
    if (setup.environment.size() > largest_environment || setup.sp % 2 != 0 || setup.sp < 0x100 ||
        0x100 + program.size() > top || setup.tail.size() > 126 ||
        program_segment_for(program) + block_paragraphs(setup) > 0xffff ||
        (setup.code_end != 0 && (setup.code_end <= 0x100 || setup.code_end > 0x100 + program.size())) ||
        setup.guard_from > setup.guard_to || setup.guard_to > top)
        return "a machine DOS could not set up";
    const unsigned code_end = setup.code_end != 0 ? setup.code_end : 0x100 + unsigned(program.size());
    for (unsigned probe : setup.probes)
        if (probe < 0x100 || probe >= code_end)
            return "a probe at " + hex(probe) + ", outside the program's code, which would never be reached";
    if (setup.fast && (setup.cpu != Cpu::I386 || setup.profile))
        return "the fast mode runs a 386 alone and counts no clocks";
    return "";
}

void end_run(Machine& m, uc_err error, uint64_t where)
{
    DosRun& run = *m.run;
    if (error != UC_ERR_OK && run.fault.empty())
        run.fault = std::string("the CPU stopped: ") + uc_strerror(error) + " at " + hex(where);
    if (!m.ended && run.fault.empty())
        run.fault = ran_past(m.setup->step_limit);
}

}  // namespace emulator

unsigned block_end(const DosSetup& setup)
{
    return std::min(emulator::block_paragraphs(setup) << 4, 0x10000u);
}

DosRun run_com(const std::string& program, const DosSetup& setup)
{
    const std::string fault = emulator::set_up_fault(program, setup);
    if (!fault.empty()) {
        DosRun run;
        run.fault = fault;
        return run;
    }
    return setup.fast ? emulator::run_fast(program, setup) : emulator::run_exactly(program, setup);
}

