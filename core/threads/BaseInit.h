#pragma once
// The start and the end of the base library.

void BaseInit();
void xBaseDone();
