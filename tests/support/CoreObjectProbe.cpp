/*
 * Gives the interface declared in the header its one identifier and definition.
 */
#include "tests/support/CoreObjectProbe.h"

#include "standin/RuntimeInternal.h"

const IID IID_ICoreObjectProbe = {
    0x6c0f5e10, 0x2d41, 0x4f3b, {0x8e, 0x22, 0x51, 0x9a, 0x07, 0xcd, 0x33, 0x10}};
ZEB_DEFINE_INTERFACE(ICoreObjectProbe)
