#pragma once
// Words of a text: maximal runs of characters outside a delimiter set.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/StrUtil.h"

// The n-th word (1-based); empty when s has fewer words.
std::string ExtractWord(size_t n, std::string_view s, const TCharSet& delims);
size_t WordCount(std::string_view s, const TCharSet& delims);
