#pragma once
// Word helpers.

#include "core/text/Words.h"
