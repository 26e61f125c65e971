/*
 * Copies the caller's registers into the machine's register set, runs the interrupt on it and
 * copies the results back.
 */
#include "platform/interrupt.h"

#include "pc/machine.h"

uint16_t call_interrupt(uint8_t number, const RegisterBlock* in, RegisterBlock* out,
                        uint8_t segment_flag) {
    pc::Registers r;
    r.ax = in->ax;
    r.bx = in->bx;
    r.cx = in->cx;
    r.dx = in->dx;
    r.si = in->si;
    r.di = in->di;
    r.cs = pc::ProgramSegment;
    r.ss = pc::ProgramSegment;
    r.ds = segment_flag ? in->ds : pc::ProgramSegment;
    r.es = segment_flag ? in->es : pc::ProgramSegment;
    r.flags = pc::InterruptFlag; // direction flag clear, as the call promises
    // The inputs are all in r by now and the results are written only afterwards, which is why in
    // and out may be one block.
    pc::machine().interrupt(number, r);
    out->ax = r.ax;
    out->bx = r.bx;
    out->cx = r.cx;
    out->dx = r.dx;
    out->cs = r.cs;
    out->ss = r.ss;
    out->ds = r.ds;
    out->es = r.es;
    out->si = r.si;
    out->di = r.di;
    out->flags = r.flags;
    return r.ax;
}
