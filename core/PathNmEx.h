#pragma once
// Word helpers.

#include "core/Words.h"
