// DOS's services as DOS answers them, for both modes: INT 20h, and of INT
// 21h the functions ORVIK calls (09h, 30h, 40h, 4400h, 4Ch); any other
// interrupt or function fails the run.
#include "emulator.h"

#include <algorithm>

namespace emulator {

namespace {

void set_carry(uc_engine* uc, bool carry)
{
    uint32_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    flags = carry ? flags | 1u : flags & ~1u;
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
}

// DOS's write, function 40h: BX the handle, CX the count, DS:DX the bytes.
void write(Machine& m)
{
    uc_engine* uc = m.uc;
    const unsigned handle = reg16(uc, UC_X86_REG_BX);
    const unsigned count = reg16(uc, UC_X86_REG_CX);
    const uint64_t from = (uint64_t(reg16(uc, UC_X86_REG_DS)) << 4) + reg16(uc, UC_X86_REG_DX);
    m.wrote = true;
    m.run->writes.push_back(count);
    if (count == 0) {
        m.fail("a write of no bytes, which would cut a file short");
        return;
    }
    std::string bytes(count, '\0');
    if (from < m.program_base || from + count > m.program_top) {
        if (from < m.environment || from + count > m.environment + m.environment_size) {
            m.fail("a write from " + hex(from) + ", outside the program and its environment");
            return;
        }
    }
    uc_mem_read(uc, from, bytes.data(), count);
    if (handle == 1 && !m.setup->probes.empty()) {
        TraceEvent event;
        event.count = count;
        m.run->trace.push_back(event);
    }
    size_t written = count;
    if (handle == 2) {
        m.run->err += bytes;
    } else if (handle != 1 || m.setup->out == Stdout::Closed) {
        set_reg16(uc, UC_X86_REG_AX, 6);   // invalid handle
        set_carry(uc, true);
        return;
    } else {
        if (m.setup->out == Stdout::File && written > m.disk_room)
            written = m.setup->whole_writes_only ? 0 : m.disk_room;
        if (m.setup->out == Stdout::CookedConsole)
            written = std::min(written, bytes.find('\x1a'));
        m.run->out += bytes.substr(0, written);
        if (m.setup->out == Stdout::File)
            m.disk_room -= written;
        if (m.setup->write_answers_more)
            ++written;
    }
    set_reg16(uc, UC_X86_REG_AX, unsigned(written));
    set_carry(uc, false);
}

// Function 09h: the text at DS:DX up to a '$', to the screen.
void print_line(Machine& m)
{
    uint64_t at = (uint64_t(reg16(m.uc, UC_X86_REG_DS)) << 4) + reg16(m.uc, UC_X86_REG_DX);
    for (;; ++at) {
        char c = 0;
        if (at >= m.program_top || uc_mem_read(m.uc, at, &c, 1) != UC_ERR_OK) {
            m.fail("function 09h ran past the program's memory");
            return;
        }
        if (c == '$')
            return;
        m.run->out += c;
    }
}

void end(Machine& m, int status)
{
    m.run->status = status;
    m.ended = true;
    uc_emu_stop(m.uc);
}

// Where the instruction that raised interrupt number is. An INT n, INT 3
// or INTO has run, and the CPU is past it; an exception (a division by 0,
// say) leaves IP at the instruction that faulted.
uint64_t interrupted_at(uc_engine* uc, uint32_t number)
{
    const uint64_t ip = (uint64_t(reg16(uc, UC_X86_REG_CS)) << 4) + reg16(uc, UC_X86_REG_IP);
    uint8_t before[2] = {};
    uc_mem_read(uc, ip - 2, before, 2);
    if (before[0] == 0xcd && before[1] == number)
        return ip - 2;
    if ((number == 3 && before[1] == 0xcc) || (number == 4 && before[1] == 0xce))
        return ip - 1;
    return ip;
}

}  // namespace

void on_interrupt(uc_engine* uc, uint32_t number, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    push_interrupt_frame(m);
    if (!m.run->fault.empty())
        return;
    if (number == 0x20) {
        end(m, -1);
        return;
    }
    const uint64_t at = interrupted_at(uc, number);
    if (number != 0x21) {
        m.fail("INT " + hex(number) + " at " + hex(at));
        return;
    }
    const unsigned ax = reg16(uc, UC_X86_REG_AX);
    const unsigned function = ax >> 8;
    m.run->calls += char(function);
    // DOS 1 answers every function above 2Eh with AL = 0, or leaves AL
    // alone, and does nothing.
    if (m.setup->dos_major < 2 && function > 0x2e) {
        if (!m.setup->dos1_keeps_al)
            set_reg16(uc, UC_X86_REG_AX, ax & 0xff00);
        return;
    }
    switch (function) {
    case 0x09:
        print_line(m);
        return;
    case 0x30:
        set_reg16(uc, UC_X86_REG_AX, m.setup->dos_minor << 8 | (m.setup->dos_major < 2 ? 0 : m.setup->dos_major));
        set_reg16(uc, UC_X86_REG_BX, 0);
        set_reg16(uc, UC_X86_REG_CX, 0);
        return;
    case 0x40:
        write(m);
        return;
    case 0x44:
        if ((ax & 0xff) == 0) {
            const unsigned handle = reg16(uc, UC_X86_REG_BX);
            unsigned info = 0;
            if (handle == 2 || (handle == 1 && m.setup->out == Stdout::CookedConsole))
                info = 0x80d3;
            else if (handle == 1 && m.setup->out == Stdout::RawConsole)
                info = 0x80f3;
            else if (handle == 1 && m.setup->out == Stdout::File)
                info = 0x0042;   // a file on drive C:
            if (info == 0) {
                set_reg16(uc, UC_X86_REG_AX, 6);
                set_carry(uc, true);
            } else {
                set_reg16(uc, UC_X86_REG_DX, info);
                set_reg16(uc, UC_X86_REG_AX, info);
                set_carry(uc, false);
            }
            return;
        }
        break;
    case 0x4c:
        end(m, int(ax & 0xff));
        return;
    }
    m.fail("INT 21h function " + hex(ax) + " at " + hex(at));
}

}  // namespace emulator
