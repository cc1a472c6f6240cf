#pragma once
// A fax page as a Class 2 modem sends it: one-dimensional T.4 (modified Huffman) lines of 1728
// white pixels, each after its EOL, the bits of every byte sent least significant first.

#include <string>

std::string WhiteFaxPage(int lines);
