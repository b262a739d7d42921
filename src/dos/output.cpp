// Standard output in text mode, through a buffer: the one place a line end
// becomes CR LF, and where a failed write is noticed and reported.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

const int standard_output = 1;
const int standard_error = 2;
const char write_error[] = "ORVIK: write error\r\n";
const char ctrl_z = '\x1a';
const unsigned device_bit = 0x80;   // in the device information word of INT 21h 4400h
const unsigned raw_bit = 0x20;

// What is written gathers in a buffer until flush_at bytes or more wait,
// and goes out in one write. The buffer is the free memory above the copy
// of the environment, up to most_buffered bytes: a typical report goes out
// in one write, a 32,000-byte value in two or four, where a write of 300
// bytes costs DOSBox as much as some 900 instructions; and a write's count
// stays below 8000h, which dos_write's result could not tell from an error.
// Text goes in piece bytes at a time, which take at most twice as many (an
// LF becomes CR LF), so the copy checks no room as it goes. After a failure
// nothing more is written, so a file on a full disk keeps an unbroken start
// of the report.
const unsigned most_buffered = 16384;
const unsigned piece = 128;
char* out_buffer;
unsigned flush_at;
unsigned out_used;
bool out_failed;
// What handle 1 does with a Ctrl-Z, once DOS has been asked.
enum CtrlZ { not_asked, keep_ctrl_z, drop_ctrl_z };
unsigned char out_ctrl_z = not_asked;

// A write that DOS takes in part without an error means a full disk. Some
// kernels write what fits (FreeDOS), others nothing of a write that does
// not fit whole (MS-DOS 2.00 and 4.00, DR-DOS): so the rest goes again in
// halves, each as often as it fits, until not even one byte does. That is
// at most two writes for each halving: for a full buffer, 29.
void write_out(const char* data, unsigned size)
{
    unsigned chunk = size;
    while (size != 0 && !out_failed) {
        if (chunk > size)
            chunk = size;
        int written = dos_write(standard_output, data, chunk);
        if (written < 0) {
            out_failed = true;
            return;
        }
        data += written;
        size -= unsigned(written);
        if (unsigned(written) != chunk) {
            out_failed = chunk == 1;
            chunk /= 2;
        }
    }
}

void flush_output()
{
    write_out(out_buffer, out_used);
    out_used = 0;
}

// Room for a piece: the buffer is flushed once it holds flush_at bytes, or
// found when the first text comes (the start-up leaves at least 256 bytes,
// room for two pieces).
void make_room()
{
    if (out_buffer) {
        flush_output();
        return;
    }
    out_buffer = dos_free_start();
    unsigned free = unsigned(dos_free_end() - out_buffer);
    flush_at = (free < most_buffered ? free : most_buffered) - 2 * piece;
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte. DOS is asked only once a Ctrl-Z turns up.
void ask_about_ctrl_z()
{
    out_ctrl_z = (dos_device_info(standard_output) & (device_bit | raw_bit)) == device_bit
                     ? drop_ctrl_z
                     : keep_ctrl_z;
}

}  // namespace

char* capture_at;
char* capture_end;

// In text mode, a piece at a time, each once the buffer has room for it.
// Every byte above last_special is ordinary, and passes at one compare;
// the others cost a few more, so LFs and Ctrl-Zs cost hardly more than
// letters. The inner loop calls nothing and keeps to six variables, which
// the compilers hold in registers: 8 or 9 steps a byte. A Ctrl-Z before DOS
// has been asked what handle 1 does with one leaves it, and the piece goes
// on once it knows; after, if the Ctrl-Z is kept, only an LF and the NUL
// are special in a value.
unsigned write_text(const char* text, unsigned most, bool format)
{
    const char* from = text;
    if (capture_at) {
        char* to = capture_at;
        for (char c; most != 0 && (c = *from) != '\0'; --most, ++from) {
            if (c == '%' && format)
                break;
            if (to != capture_end)
                *to++ = c;
        }
        capture_at = to;
        return unsigned(from - text);
    }
    while (most != 0) {
        if (out_used >= flush_at)
            make_room();
        const char* end = from + (most < piece ? most : piece);
        most -= unsigned(end - from);
        const unsigned char ctrl_z_rule = out_ctrl_z;
        const unsigned char last_special = format ? '%' : ctrl_z_rule == keep_ctrl_z ? '\n' : ctrl_z;
        char* to = out_buffer + out_used;
        while (from != end) {
            char c = *from++;
            if (static_cast<unsigned char>(c) <= last_special) {
                if (c == ctrl_z) {
                    if (ctrl_z_rule == drop_ctrl_z)
                        continue;
                    if (ctrl_z_rule == not_asked) {
                        --from;
                        break;
                    }
                } else if (c == '\n') {
                    // A run of LFs, a value of nothing else among them,
                    // goes at 8 steps an LF rather than 13.
                    for (;;) {
                        to[0] = '\r';
                        to[1] = c;
                        to += 2;
                        if (from == end || *from != c)
                            break;
                        ++from;
                    }
                    continue;
                } else if (c == '\0' || c == '%') {   // a '%' gets here in a format alone
                    --from;
                    break;
                }
            }
            *to++ = c;
        }
        out_used = unsigned(to - out_buffer);
        if (from == end)
            continue;
        if (*from != ctrl_z)
            break;   // the NUL, or a format's '%'
        ask_about_ctrl_z();
        most += unsigned(end - from);
    }
    return unsigned(from - text);
}

int end_output()
{
    flush_output();
    if (!out_failed)
        return 0;
    dos_write(standard_error, write_error, sizeof write_error - 1);
    return 1;
}

void finish()
{
    dos_exit(end_output());
}
