/*
 * Defines the archive state that separate routines share, all starting empty.
 */
#include "archive/program_state.h"

// 0 means none open: close_archive then does nothing.
int16_t ArchiveHandle = 0;
char* PathBuffer = nullptr;
uint8_t* FontTable = nullptr;
uint32_t MemberOffsetTable[MemberOffsetSlots] = {};
uint16_t FontCount = 0;
uint8_t* DecoderState = nullptr;
uint8_t* ReadBuffer = nullptr;
uint8_t* WriteBuffer = nullptr;
